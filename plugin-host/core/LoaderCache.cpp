/*
 * Turns the bytes of the loader's cache into an index from library name to paths, once, in the
 * constructor: it finds the new table, checks that its entries fit, and keeps the offsets of the
 * paths. pathsOf then only decodes strings already checked. The index's keys point into `bytes`,
 * which must therefore stay unchanged.
 */
#include "LoaderCache.h"

#include "LoaderCacheFormat.h"

#include <cstring>
#include <utility>

namespace pluginhost {

namespace {

quint32 u32(const QByteArray& bytes, qint64 at, const format::Field& field)
{
    // Checks no bounds: callers first make sure the record lies within the bytes.
    return quint32(format::decode(reinterpret_cast<const uchar*>(bytes.constData()) + at, field,
                                  ldcache::littleEndian));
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
    if (startsWith(bytes, 0, ldcache::newMagic))
        return 0;
    if (!startsWith(bytes, 0, ldcache::oldMagic) || bytes.size() < ldcache::oldHeader.size)
        return -1;
    const qint64 end =
        ldcache::oldHeader.size +
        ldcache::oldHeader.entrySize * qint64(u32(bytes, 0, ldcache::oldHeader.nlibs));
    const qint64 alignment = ldcache::newHeader.alignment;
    // Rounds up: with an alignment of 8, an end of 100 gives 107 / 8 = 13, so 104.
    const qint64 aligned = (end + alignment - 1) / alignment * alignment;
    return startsWith(bytes, aligned, ldcache::newMagic) ? aligned : -1;
}

} // namespace

LoaderCache::LoaderCache(QByteArray cache)
    : bytes(std::move(cache))
{
    const qint64 table = newTableAt(bytes);
    if (table < 0 || bytes.size() - table < ldcache::newHeader.size)
        return;
    const qint64 count = u32(bytes, table, ldcache::newHeader.nlibs);
    // Compares with the whole entries that fit after the header, which keeps the unchecked reads
    // below inside the bytes.
    if (count > (bytes.size() - table - ldcache::newHeader.size) / ldcache::newEntry.size)
        return;
    // Indexed once, the names left where they lie, for the many lookups of
    // a folder's plugins.
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = table + ldcache::newHeader.size + i * ldcache::newEntry.size;
        // String offsets count from the start of the new table, not of the file.
        const qint64 name = table + u32(bytes, entry, ldcache::newEntry.key);
        const qint64 path = table + u32(bytes, entry, ldcache::newEntry.value);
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
    // Finding the NUL here lets later reads run to it without a length.
    return std::memchr(text, 0, size_t(bytes.size() - offset)) ? text : nullptr;
}

QStringList LoaderCache::pathsOf(const QString& name) const
{
    QStringList found;
    for (const qint64 path : paths.value(name.toUtf8()))
        found << QString::fromUtf8(bytes.constData() + path);
    return found;
}

} // namespace pluginhost
