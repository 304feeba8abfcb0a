#ifndef BYTEWRITER_H
#define BYTEWRITER_H

// Builds a binary file in memory, field by field, in either byte order, and
// patches fields afterwards: what the file builders and the damage done to
// their output in the tests are written with.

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

    void u8(quint64 value) { put(value, 1); }
    void u16(quint64 value) { put(value, 2); }
    void u32(quint64 value) { put(value, 4); }
    void u64(quint64 value) { put(value, 8); }
    // A word of an ELF file: 4 bytes in a 32-bit file, 8 in a 64-bit one.
    void word(quint64 value, bool wide) { put(value, wide ? 8 : 4); }
    void text(const QByteArray& characters) { bytes.append(characters); }
    void zeros(qint64 count) { bytes.append(QByteArray(int(count), '\0')); }
    void alignTo(qint64 boundary) { zeros((boundary - size() % boundary) % boundary); }

    // Overwrites `width` bytes at `at` with `value`.
    void patch(qint64 at, quint64 value, int width)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (little ? i : width - 1 - i);
            bytes[int(at) + i] = char((value >> shift) & 0xffu);
        }
    }

private:
    void put(quint64 value, int width)
    {
        zeros(width);
        patch(size() - width, value, width);
    }

    QByteArray bytes;
    bool little;
};

#endif // BYTEWRITER_H
