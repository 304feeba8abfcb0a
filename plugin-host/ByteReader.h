#ifndef BYTEREADER_H
#define BYTEREADER_H

// Reading the fields of a file held in memory, where every offset may come
// from a damaged header: a read is made only after fits() said it may be.

#include <QtCore/QString>
#include <QtCore/QtEndian>
#include <QtCore/qglobal.h>

class ByteReader {
public:
    ByteReader(const uchar* bytes, qint64 length, bool littleEndian = true)
        : data(bytes)
        , size(length)
        , little(littleEndian)
    {
    }

    bool fits(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
    }
    quint8 u8(qint64 at) const { return data[at]; }
    quint16 u16(qint64 at) const
    {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    }
    quint32 u32(qint64 at) const
    {
        return little ? qFromLittleEndian<quint32>(data + at) : qFromBigEndian<quint32>(data + at);
    }
    quint64 u64(qint64 at) const
    {
        return little ? qFromLittleEndian<quint64>(data + at) : qFromBigEndian<quint64>(data + at);
    }
    qint64 length() const { return size; }

    // The NUL-terminated string at `offset`, which must end before `limit`
    // (and inside the file); false where it does not.
    bool string(qint64 offset, qint64 limit, QString* out) const
    {
        if (offset < 0)
            return false;
        for (qint64 end = offset; end < qMin(limit, size); ++end) {
            if (data[end] == 0) {
                *out = QString::fromUtf8(reinterpret_cast<const char*>(data + offset),
                                         int(end - offset));
                return true;
            }
        }
        return false;
    }

private:
    const uchar* data;
    qint64 size;
    bool little;
};

#endif // BYTEREADER_H
