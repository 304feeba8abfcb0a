#ifndef PEEXPORTS_H
#define PEEXPORTS_H

// A DLL's exports as Windows' loader binds an import to one: a name by the
// import's hint first (the name table's entry at that index, where it is
// the name), else by a binary search of the name table, which the linker
// sorts; an ordinal less the ordinal base, as an index into the address
// table. An entry whose address lies inside the export directory is a
// forwarder: another DLL's export ("DLL.Function" or "DLL.#ordinal"). The
// names are kept as the file's bytes, each once however many entries name
// it.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace pluginhost {

// What an import binds to.
struct PeBinding {
    bool bound = false;
    // Where the address table could not be read, only that a name is there.
    bool addressKnown = true;
    QString forwardedTo; // "DLL.Function", "DLL.#7"; empty for the DLL's own code
};

class PeExports {
public:
    // The next name of the table, in table order, which lies at
    // `fileOffset`, and its entry in the ordinal table (-1 where that
    // could not be read): `readName()` is asked for its bytes only where no
    // entry before named the same place, so a name many entries share is
    // read and held once.
    template <typename ReadName>
    void append(qint64 fileOffset, int addressIndex, ReadName readName)
    {
        addressIndexes.append(addressIndex);
        const auto known = at.constFind(fileOffset);
        if (known != at.constEnd()) {
            starts.append(known.value());
            return;
        }
        at.insert(fileOffset, text.size());
        starts.append(text.size());
        text.append(readName()).append('\0');
    }
    // The address table as read: its ordinal base and count, and its
    // forwarders by index. Until it is set, it could not be read.
    void setAddresses(quint32 base, qint64 count, const QHash<int, QString>& forwards);

    // A name found by the binary search alone, as GetProcAddress finds one.
    bool contains(const QByteArray& name) const;
    PeBinding bindName(const QByteArray& name, int hint = -1) const;
    PeBinding bindOrdinal(quint32 ordinal) const;
    QStringList names() const;
    // The forwarded names: name -> "DLL.Function".
    QMap<QString, QString> forwardedNames() const;

private:
    int search(const QByteArray& name) const; // the name table's entry, or -1
    PeBinding bindIndex(qint64 index) const;
    QString nameAt(int entry) const;

    QByteArray text;             // the names, each ending in NUL
    QVector<int> starts;         // where each entry's name starts in `text`
    QVector<int> addressIndexes; // each entry's ordinal table value, or -1
    QHash<qint64, int> at;       // the file offset of each name read, and its start
    bool addressesRead = false;
    quint32 ordinalBase = 0;
    qint64 addressCount = 0;
    QHash<int, QString> forwarders;
};

} // namespace pluginhost

#endif // PEEXPORTS_H
