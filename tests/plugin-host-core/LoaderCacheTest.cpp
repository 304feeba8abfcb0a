// The loader's cache file, read as glibc lays it out: each name's paths in
// the file's order, after the old table too, and nothing from bytes that do
// not hold together.

#include "LoaderCache.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace pluginhost;

namespace {

void put32(QByteArray& bytes, int at, quint32 value)
{
    const uchar little[4] = {uchar(value), uchar(value >> 8), uchar(value >> 16),
                             uchar(value >> 24)};
    bytes.replace(at, 4, reinterpret_cast<const char*>(little), 4);
}

// A cache in glibc's layout: each entry's flags, name and path offsets (from
// the table's start), OS version and hardware capabilities.
QByteArray cacheTable(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    QByteArray strings;
    QByteArray table("glibc-ld.so.cache1.1", 20);
    const int headerSize = 48;
    const int entrySize = 24;
    const int stringsAt = headerSize + entrySize * entries.size();
    QByteArray header(headerSize - 20, '\0');
    put32(header, 0, quint32(entries.size()));
    table += header;
    for (const auto& entry : entries) {
        QByteArray record(entrySize, '\0');
        put32(record, 0, 0x0303);
        put32(record, 4, quint32(stringsAt + strings.size()));
        strings += entry.first + '\0';
        put32(record, 8, quint32(stringsAt + strings.size()));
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
    QByteArray old("ld.so-1.7.0", 11);
    old += QByteArray(5, '\0');
    const quint32 oldEntries = 3;
    put32(old, 12, oldEntries);
    old += QByteArray(int(12 * oldEntries), '\0');
    old += QByteArray((8 - old.size() % 8) % 8, '\0');
    const LoaderCache cache(old + cacheTable(cacheEntries));
    EXPECT_EQ(cache.pathsOf(QStringLiteral("libc.so.6")),
              QStringList{QStringLiteral("/lib/x86_64-linux-gnu/libc.so.6")});
}

TEST(LoaderCacheReading, BytesThatDoNotHoldTogetherGiveNothing)
{
    QByteArray cut = cacheTable(cacheEntries);
    cut.truncate(48 + 24); // the count says three entries
    EXPECT_EQ(LoaderCache(cut).pathsOf(QStringLiteral("libQt5Core.so.5")), QStringList());
    EXPECT_EQ(LoaderCache(QByteArray("not a cache")).pathsOf(QStringLiteral("libc.so.6")),
              QStringList());
    QByteArray strayPath = cacheTable(cacheEntries);
    put32(strayPath, 48 + 8, 0xffffff00u);
    EXPECT_EQ(LoaderCache(strayPath).pathsOf(QStringLiteral("libQt5Core.so.5")),
              QStringList{QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt5Core.so.5")});
}

} // namespace
