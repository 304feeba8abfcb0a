#ifndef PEEXPORTS_H
#define PEEXPORTS_H

// A DLL's exported names as Windows' loader looks one up: a binary search
// of the export directory's name table, which the linker sorts. The names
// are kept as the file's bytes, each once however many entries name it.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QVector>

class PeExports {
public:
    // The next name of the table, in table order: the one read before at
    // `fileOffset`, where there is one (then true), else nothing.
    bool appendRead(qint64 fileOffset);
    // The next name, read at `fileOffset`.
    void append(const QByteArray& name, qint64 fileOffset);

    bool contains(const QByteArray& name) const;
    QStringList names() const;

private:
    QByteArray text;       // the names, each ending in NUL
    QVector<int> starts;   // where each entry's name starts in `text`
    QHash<qint64, int> at; // the file offset of each name read, and its start
};

#endif // PEEXPORTS_H
