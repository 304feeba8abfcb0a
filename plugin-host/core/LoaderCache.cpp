#include "LoaderCache.h"

#include <cstring>
#include <utility>

namespace {

// glibc's sysdeps/generic/dl-cache.h. Fields are in the machine's own byte
// order: the cache is this system's.
const char oldMagic[] = "ld.so-1.7.0";
const char newMagic[] = "glibc-ld.so.cache1.1";
constexpr qint64 oldHeaderSize = 16; // magic, then the entry count at 12
constexpr qint64 oldEntrySize = 12;
constexpr qint64 newHeaderSize = 48;
constexpr qint64 newEntrySize = 24; // flags, name, path, OS version, hardware caps
constexpr qint64 newTableAlignment = 8;

quint32 u32(const QByteArray& bytes, qint64 at)
{
    quint32 value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

bool startsWith(const QByteArray& bytes, qint64 at, const char* magic)
{
    const auto length = qint64(std::strlen(magic));
    return at >= 0 && at + length <= bytes.size() &&
           std::memcmp(bytes.constData() + at, magic, size_t(length)) == 0;
}

// Where the new table starts: at once, or after the old one, aligned.
qint64 newTableAt(const QByteArray& bytes)
{
    if (startsWith(bytes, 0, newMagic))
        return 0;
    if (!startsWith(bytes, 0, oldMagic) || bytes.size() < oldHeaderSize)
        return -1;
    const qint64 end = oldHeaderSize + oldEntrySize * qint64(u32(bytes, 12));
    const qint64 aligned = (end + newTableAlignment - 1) / newTableAlignment * newTableAlignment;
    return startsWith(bytes, aligned, newMagic) ? aligned : -1;
}

} // namespace

LoaderCache::LoaderCache(QByteArray cache)
    : bytes(std::move(cache))
{
    const qint64 table = newTableAt(bytes);
    if (table < 0 || bytes.size() - table < newHeaderSize)
        return;
    const qint64 count = u32(bytes, table + 20);
    if (count > (bytes.size() - table - newHeaderSize) / newEntrySize)
        return;
    // Indexed once, the names left where they lie, for the many lookups of
    // a folder's plugins.
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = table + newHeaderSize + i * newEntrySize;
        const qint64 name = table + u32(bytes, entry + 4);
        const qint64 path = table + u32(bytes, entry + 8);
        const char* const key = stringAt(name);
        if (key && *key && stringAt(path))
            paths[QByteArray::fromRawData(key, int(std::strlen(key)))] << path;
    }
}

// The NUL-terminated string at `offset`, or null.
const char* LoaderCache::stringAt(qint64 offset) const
{
    if (offset >= bytes.size())
        return nullptr;
    const char* const text = bytes.constData() + offset;
    return std::memchr(text, 0, size_t(bytes.size() - offset)) ? text : nullptr;
}

QStringList LoaderCache::pathsOf(const QString& name) const
{
    QStringList found;
    for (const qint64 path : paths.value(name.toUtf8()))
        found << QString::fromUtf8(bytes.constData() + path);
    return found;
}
