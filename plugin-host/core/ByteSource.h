#ifndef BYTESOURCE_H
#define BYTESOURCE_H

// The bytes a reader looks at: a buffer in memory, or a file read a block
// at a time. A file is never mapped and never read whole: a file that
// shrinks under a mapping kills the process with SIGBUS, and a plugins
// folder may hold files of any size. A read past what the file still holds
// comes back as zeros and marks the source changed.

#include <QtCore/QByteArray>
#include <QtCore/QVector>
#include <QtCore/qglobal.h>

class QFile;

namespace pluginhost {

class ByteSource {
public:
    ByteSource(const uchar* data, qint64 size);
    // `file` is open for reading and outlives the source; its size is taken now.
    explicit ByteSource(QFile* file);

    qint64 size() const { return length; }
    // The `count` bytes at `offset`, which lie inside size().
    void read(qint64 offset, qint64 count, uchar* out) const;
    uchar byte(qint64 offset) const;
    // The bytes in [offset, offset + count), clipped to the source.
    QByteArray bytes(qint64 offset, qint64 count) const;
    // The first `value` in [from, to), or -1; read a block at a time.
    qint64 indexOf(char value, qint64 from, qint64 to) const;
    // The offset of the last `marker` that starts in [from, to) and ends
    // inside the source, or -1; read a block at a time.
    qint64 lastIndexOf(const QByteArray& marker, qint64 from, qint64 to) const;
    // A read found the file shorter than it was when the source was made.
    bool changed() const { return shrank; }

private:
    struct Block {
        qint64 start = -1;
        QByteArray bytes;
    };
    const Block& blockAt(qint64 offset) const;

    const uchar* memory = nullptr;
    QFile* file = nullptr;
    qint64 length = 0;
    // A few blocks, enough for a reader that goes back and forth between a
    // table and the strings it names; memory stays the same for any file.
    mutable QVector<Block> blocks;
    mutable int nextVictim = 0;
    mutable int lastUsed = 0; // readers mostly stay in one block
    mutable bool shrank = false;
};

} // namespace pluginhost

#endif // BYTESOURCE_H
