#ifndef BYTEREADER_H
#define BYTEREADER_H

// Reading the fields of a file, where every offset may come from a damaged
// header: a read is made only after fits() said it may be. A file's tables
// may all point at one long name, or one table be reached from many
// headers; a name is read once per offset, and what the tables may name
// in all is bounded by the file's own size, so no file makes plugin-host
// hold more than a few times its size.

#include "ByteSource.h"
#include "Field.h"
#include "FormatProblem.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/qglobal.h>

namespace pluginhost {

// A record's bytes, read whole for its decoder.
struct RecordBytes {
    uchar bytes[format::maxRecordSize] = {};
};

class ByteReader {
public:
    explicit ByteReader(const ByteSource& bytes, bool littleEndian = true)
        : source(bytes)
        , little(littleEndian)
        , entryBudget(bytes.size() / 4 + 4096)
        , nameBudget(2 * bytes.size() + (1 << 20))
    {
    }

    bool fits(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    // Every read below relies on an earlier fits().
    // A field of the record at `record`, in the file's byte order.
    quint64 field(qint64 record, const format::Field& field) const
    {
        Q_ASSERT(fits(record + field.offset, field.width));
        uchar bytes[8];
        source.read(record + field.offset, field.width, bytes);
        return format::decode(bytes, {0, field.width, field.name}, little);
    }
    // The `count` bytes at `offset`, into `out`, for a record decoded whole.
    const uchar* record(qint64 offset, qint64 count, uchar* out) const
    {
        Q_ASSERT(fits(offset, count) && count <= format::maxRecordSize);
        source.read(offset, count, out);
        return out;
    }
    qint64 length() const { return size(); }
    bool isLittleEndian() const { return little; }
    // The bytes of a table that fits().
    QByteArray bytes(qint64 offset, qint64 count) const
    {
        Q_ASSERT(fits(offset, count));
        return source.bytes(offset, count);
    }

    // One more table entry read; false once the file's tables hold more
    // entries than its size has room for (each takes four bytes or more).
    bool takeEntry() const
    {
        if (--entryBudget >= 0)
            return true;
        exhausted = true;
        return false;
    }
    // `count` entries at once, for a table read whole.
    bool takeEntries(qint64 count) const
    {
        entryBudget -= count;
        exhausted = exhausted || entryBudget < 0;
        return entryBudget >= 0;
    }
    // Names of a table kept as bytes, measured by the caller: `bytes` in
    // all, the longest `longest`; charged as string() charges its names.
    bool takeNames(qint64 bytes, qint64 longest) const
    {
        nameBudget -= bytes;
        exhausted = exhausted || nameBudget < 0 || longest > maxNameBytes;
        return !exhausted;
    }
    qint64 nameBytesLeft() const { return nameBudget; }
    // A limit above was reached: the file asks for more than it can hold.
    bool overBudget() const { return exhausted; }
    FormatProblem budgetProblem() const
    {
        FormatProblem problem;
        problem.kind = FormatProblem::OverBudget;
        problem.fileSize = size();
        return problem;
    }

    // The NUL-terminated string at `offset`, which must end before `limit`
    // (and inside the file); false where it does not.
    bool string(qint64 offset, qint64 limit, QString* out) const
    {
        Name* const name = measured(offset, limit);
        if (!name)
            return false;
        if (!name->hasText) {
            name->text = QString::fromUtf8(source.bytes(offset, name->bytes));
            name->hasText = true;
        }
        *out = name->text;
        return true;
    }
    // The same string's length, for a table whose names are kept as bytes:
    // counted against the budget as string() counts it, made into no text.
    bool stringLength(qint64 offset, qint64 limit, qint64* length) const
    {
        const Name* const name = measured(offset, limit);
        if (name)
            *length = name->bytes;
        return name != nullptr;
    }

private:
    struct Name {
        QString text;
        qint64 bytes;
        bool hasText;
    };
    // Longer than any symbol a compiler writes.
    static constexpr qint64 maxNameBytes = 1 << 20;

    // The name at `offset`, measured once and charged once; null where it
    // does not end before `limit` or the budget is spent.
    Name* measured(qint64 offset, qint64 limit) const
    {
        if (offset < 0)
            return nullptr;
        const auto known = names.find(offset);
        if (known != names.end())
            return offset + known.value().bytes >= limit ? nullptr : &known.value();
        const qint64 end =
            source.indexOf('\0', offset, qMin(qMin(limit, size()), offset + maxNameBytes + 1));
        if (end < 0) {
            exhausted = exhausted || qMin(limit, size()) - offset > maxNameBytes;
            return nullptr;
        }
        nameBudget -= end - offset;
        if (nameBudget < 0) {
            exhausted = true;
            return nullptr;
        }
        return &names.insert(offset, {QString(), end - offset, false}).value();
    }

    qint64 size() const { return source.size(); }

    const ByteSource& source;
    bool little;
    mutable qint64 entryBudget;
    mutable qint64 nameBudget;
    mutable bool exhausted = false;
    mutable QHash<qint64, Name> names;
};

} // namespace pluginhost

#endif // BYTEREADER_H
