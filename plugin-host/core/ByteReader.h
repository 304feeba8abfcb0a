#ifndef BYTEREADER_H
#define BYTEREADER_H

// Reading the fields of a file, where every offset may come from a damaged
// header: a read is made only after fits() said it may be. A file's tables
// may all point at one long name, or one table be reached from many
// headers; a name is read once per offset, and what the tables may name
// in all is bounded by the file's own size, so no file makes plugin-host
// hold more than a few times its size.

#include "ByteSource.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QtEndian>
#include <QtCore/qglobal.h>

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
    quint8 u8(qint64 at) const
    {
        Q_ASSERT(fits(at, 1));
        return source.byte(at);
    }
    quint16 u16(qint64 at) const { return field<quint16>(at); }
    quint32 u32(qint64 at) const { return field<quint32>(at); }
    quint64 u64(qint64 at) const { return field<quint64>(at); }
    qint64 length() const { return size(); }

    // One more table entry read; false once the file's tables hold more
    // entries than its size has room for (each takes four bytes or more).
    bool takeEntry() const
    {
        if (--entryBudget >= 0)
            return true;
        exhausted = true;
        return false;
    }
    // A limit above was reached: the file asks for more than it can hold.
    bool overBudget() const { return exhausted; }
    QString budgetProblem() const
    {
        return QStringLiteral("its tables name more entries or text than a file of %1 bytes "
                              "can hold")
            .arg(size());
    }

    // The NUL-terminated string at `offset`, which must end before `limit`
    // (and inside the file); false where it does not.
    bool string(qint64 offset, qint64 limit, QString* out) const
    {
        if (offset < 0)
            return false;
        const auto known = names.constFind(offset);
        if (known != names.constEnd()) {
            if (offset + known.value().bytes >= limit)
                return false;
            *out = known.value().text;
            return true;
        }
        const qint64 end =
            source.indexOf('\0', offset, qMin(qMin(limit, size()), offset + maxNameBytes + 1));
        if (end < 0) {
            exhausted = exhausted || qMin(limit, size()) - offset > maxNameBytes;
            return false;
        }
        nameBudget -= end - offset;
        if (nameBudget < 0) {
            exhausted = true;
            return false;
        }
        *out = QString::fromUtf8(source.bytes(offset, end - offset));
        names.insert(offset, {*out, end - offset});
        return true;
    }

private:
    struct Name {
        QString text;
        qint64 bytes;
    };
    // Longer than any symbol a compiler writes.
    static constexpr qint64 maxNameBytes = 1 << 20;

    qint64 size() const { return source.size(); }
    template <typename T>
    T field(qint64 at) const
    {
        Q_ASSERT(fits(at, qint64(sizeof(T))));
        uchar bytes[sizeof(T)];
        source.read(at, qint64(sizeof(T)), bytes);
        return little ? qFromLittleEndian<T>(bytes) : qFromBigEndian<T>(bytes);
    }

    const ByteSource& source;
    bool little;
    mutable qint64 entryBudget;
    mutable qint64 nameBudget;
    mutable bool exhausted = false;
    mutable QHash<qint64, Name> names;
};

#endif // BYTEREADER_H
