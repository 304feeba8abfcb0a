#ifndef BYTEWRITER_H
#define BYTEWRITER_H

// Builds a binary file in memory, record by record, in either byte order,
// and sets fields afterwards: what the file builders and the damage done
// to their output in the tests are written with. A record is laid out by
// the format's own layouts, so a field is named, never counted out.

#include "Field.h"

#include <QtCore/QByteArray>
#include <QtCore/qglobal.h>

#include <utility>

class ByteWriter {
public:
    explicit ByteWriter(bool littleEndian = true, QByteArray start = QByteArray())
        : bytes(std::move(start))
        , little(littleEndian)
    {
    }

    qint64 size() const { return bytes.size(); }
    const QByteArray& data() const { return bytes; }

    // A record of `size` zero bytes at the end; where it starts.
    qint64 record(qint64 recordSize)
    {
        const qint64 at = size();
        zeros(recordSize);
        return at;
    }
    // Sets the field of the record at `record`.
    void set(qint64 record, const format::Field& field, quint64 value)
    {
        Q_ASSERT(record >= 0 && record + field.end() <= size());
        format::encode(reinterpret_cast<uchar*>(bytes.data()) + record, field, value, little);
    }
    void u8(quint64 value) { put(value, 1); }
    void u16(quint64 value) { put(value, 2); }
    void u32(quint64 value) { put(value, 4); }
    void u64(quint64 value) { put(value, 8); }
    void text(const QByteArray& characters) { bytes.append(characters); }
    void zeros(qint64 count) { bytes.append(QByteArray(int(count), '\0')); }
    void alignTo(qint64 boundary) { zeros((boundary - size() % boundary) % boundary); }

    // Overwrites `width` bytes at `at` with `value`.
    void patch(qint64 at, quint64 value, int width) { set(at, {0, width, ""}, value); }

private:
    void put(quint64 value, int width)
    {
        zeros(width);
        patch(size() - width, value, width);
    }

    QByteArray bytes;
    bool little;
};

// The file `bytes` with the field of the record at `record` set to `value`.
inline void patchField(QByteArray& bytes, qint64 record, const format::Field& field, quint64 value,
                       bool littleEndian = true)
{
    Q_ASSERT(record >= 0 && record + field.end() <= bytes.size());
    format::encode(reinterpret_cast<uchar*>(bytes.data()) + record, field, value, littleEndian);
}

#endif // BYTEWRITER_H
