#ifndef PEEXPORTS_H
#define PEEXPORTS_H

// A DLL's exported names as Windows' loader looks one up: a binary search
// of the export directory's name table, which the linker sorts. The names
// are kept as the file's bytes, each once however many entries name it.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace pluginhost {

class PeExports {
public:
    // The next name of the table, in table order, which lies at
    // `fileOffset`: `readName()` is asked for its bytes only where no
    // entry before named the same place, so a name many entries share is
    // read and held once.
    template <typename ReadName>
    void append(qint64 fileOffset, ReadName readName)
    {
        const auto known = at.constFind(fileOffset);
        if (known != at.constEnd()) {
            starts.append(known.value());
            return;
        }
        at.insert(fileOffset, text.size());
        starts.append(text.size());
        text.append(readName()).append('\0');
    }

    bool contains(const QByteArray& name) const;
    QStringList names() const;

private:
    QByteArray text;       // the names, each ending in NUL
    QVector<int> starts;   // where each entry's name starts in `text`
    QHash<qint64, int> at; // the file offset of each name read, and its start
};

} // namespace pluginhost

#endif // PEEXPORTS_H
