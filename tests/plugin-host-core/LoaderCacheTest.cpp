// The loader's cache file, read as glibc lays it out: each name's paths in
// the file's order, after the old table too, and nothing from bytes that do
// not hold together.

#include "LoaderCache.h"
#include "LoaderCacheFormat.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace pluginhost;

namespace {

// Sets a field of the record at `record`, in the machine's byte order, as
// the cache is this system's.
void set(QByteArray& bytes, qint64 record, const format::Field& field, quint64 value)
{
    format::encode(reinterpret_cast<uchar*>(bytes.data()) + record, field, value,
                   ldcache::littleEndian);
}

// A cache in glibc's layout: each entry's flags, name and path offsets (from
// the table's start), OS version and hardware capabilities.
QByteArray cacheTable(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    QByteArray strings;
    QByteArray table(ldcache::newMagic);
    table += QByteArray(int(ldcache::newHeader.size) - table.size(), '\0');
    set(table, 0, ldcache::newHeader.nlibs, quint64(entries.size()));
    const qint64 stringsAt = ldcache::newHeader.size + ldcache::newEntry.size * entries.size();
    for (const auto& entry : entries) {
        QByteArray record(int(ldcache::newEntry.size), '\0');
        set(record, 0, ldcache::newEntry.flags, 0x0303); // FLAG_ELF_LIBC6 | FLAG_X8664_LIB64
        set(record, 0, ldcache::newEntry.key, quint64(stringsAt + strings.size()));
        strings += entry.first + '\0';
        set(record, 0, ldcache::newEntry.value, quint64(stringsAt + strings.size()));
        strings += entry.second + '\0';
        table += record;
    }
    return table + strings;
}

const QList<QPair<QByteArray, QByteArray>> cacheEntries = {
    {"libQt5Core.so.5", "/usr/lib/i386-linux-gnu/libQt5Core.so.5"},
    {"libQt5Core.so.5", "/usr/lib/x86_64-linux-gnu/libQt5Core.so.5"},
    {"libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"},
};

TEST(LoaderCacheReading, EachNameGivesItsPathsInTheFilesOrder)
{
    const LoaderCache cache(cacheTable(cacheEntries));
    EXPECT_EQ(cache.pathsOf(QStringLiteral("libQt5Core.so.5")),
              (QStringList{QStringLiteral("/usr/lib/i386-linux-gnu/libQt5Core.so.5"),
                           QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt5Core.so.5")}));
    EXPECT_EQ(cache.pathsOf(QStringLiteral("libc.so.6")),
              QStringList{QStringLiteral("/lib/x86_64-linux-gnu/libc.so.6")});
    EXPECT_EQ(cache.pathsOf(QStringLiteral("libc.so")), QStringList());
}

// Before glibc 2.32 ldconfig wrote the old table first, the new one after it.
TEST(LoaderCacheReading, TheNewTableIsFoundAfterTheOldOne)
{
    QByteArray old(ldcache::oldMagic);
    old += QByteArray(int(ldcache::oldHeader.size) - old.size(), '\0');
    const int oldEntries = 3;
    set(old, 0, ldcache::oldHeader.nlibs, oldEntries);
    old += QByteArray(int(ldcache::oldHeader.entrySize) * oldEntries, '\0');
    const int alignment = int(ldcache::newHeader.alignment);
    old += QByteArray((alignment - old.size() % alignment) % alignment, '\0');
    const LoaderCache cache(old + cacheTable(cacheEntries));
    EXPECT_EQ(cache.pathsOf(QStringLiteral("libc.so.6")),
              QStringList{QStringLiteral("/lib/x86_64-linux-gnu/libc.so.6")});
}

TEST(LoaderCacheReading, BytesThatDoNotHoldTogetherGiveNothing)
{
    QByteArray cut = cacheTable(cacheEntries);
    // The count says three entries.
    cut.truncate(int(ldcache::newHeader.size + ldcache::newEntry.size));
    EXPECT_EQ(LoaderCache(cut).pathsOf(QStringLiteral("libQt5Core.so.5")), QStringList());
    EXPECT_EQ(LoaderCache(QByteArray("not a cache")).pathsOf(QStringLiteral("libc.so.6")),
              QStringList());
    QByteArray strayPath = cacheTable(cacheEntries);
    set(strayPath, ldcache::newHeader.size, ldcache::newEntry.value, 0xffffff00u);
    EXPECT_EQ(LoaderCache(strayPath).pathsOf(QStringLiteral("libQt5Core.so.5")),
              QStringList{QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt5Core.so.5")});
}

} // namespace
