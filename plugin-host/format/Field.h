#ifndef FIELD_H
#define FIELD_H

// A field of a file's record: where it lies from the record's start, how
// many bytes it takes and what the format calls it. Every record of the
// formats is described by its fields, and every value is decoded here in
// the file's byte order (and encoded, for the writers the tests build
// files with): nowhere else.

#include <QtCore/QtEndian>
#include <QtCore/qglobal.h>

namespace format {

struct Field {
    qint64 offset;
    int width;        // 1, 2, 4 or 8 bytes
    const char* name; // the format's own name: "e_phnum", "NumberOfSections"

    qint64 end() const { return offset + width; }
};

// A value of `T`'s width at `at`, in the file's byte order: for a loop
// over a table whose field widths it has checked once.
template <typename T>
T decodeAs(const uchar* at, bool littleEndian)
{
    return littleEndian ? qFromLittleEndian<T>(at) : qFromBigEndian<T>(at);
}

// The field's value in `record`, whose bytes the caller holds.
inline quint64 decode(const uchar* record, const Field& field, bool littleEndian)
{
    const uchar* const at = record + field.offset;
    switch (field.width) {
    case 1:
        return *at;
    case 2:
        return decodeAs<quint16>(at, littleEndian);
    case 4:
        return decodeAs<quint32>(at, littleEndian);
    default:
        return decodeAs<quint64>(at, littleEndian);
    }
}

// Writes `value` into the field; what does not fit its width is dropped.
inline void encode(uchar* record, const Field& field, quint64 value, bool littleEndian)
{
    for (int i = 0; i < field.width; ++i) {
        const int shift = 8 * (littleEndian ? i : field.width - 1 - i);
        record[field.offset + i] = uchar((value >> shift) & 0xffu);
    }
}

// The longest record a reader decodes at once, in bytes.
constexpr qint64 maxRecordSize = 128;

} // namespace format

#endif // FIELD_H
