// Names looked up as the loaders look them up: through an ELF file's GNU or
// System V hash table, or symbol by symbol where it has neither; by a
// binary search of a DLL's sorted name table; in the loader's cache file.

#include "BinaryFile.h"
#include "ElfBuilder.h"
#include "LoaderCache.h"
#include "PeBuilder.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

TEST(ElfNameLookup, WithoutAHashTableEverySymbolIsTried)
{
    ElfSpec spec;
    spec.exports = QStringList{QStringLiteral("qt_plugin_instance"), QStringLiteral("tarnAnswer")};
    spec.undefinedSymbols = QStringList{QStringLiteral("tarnElsewhere")};
    const QByteArray bytes = buildElf(spec).bytes;
    const BinaryFile file = readBinary(reinterpret_cast<const uchar*>(bytes.constData()),
                                       bytes.size(), QStringLiteral("/plugins/libfixture.so"));
    ASSERT_EQ(file.problem, QString());
    EXPECT_TRUE(file.exportsName(QStringLiteral("tarnAnswer")));
    EXPECT_TRUE(file.exportsName(QStringLiteral("qt_plugin_instance")));
    // Held by the table, but as a name the file needs, not one it gives.
    EXPECT_FALSE(file.exportsName(QStringLiteral("tarnElsewhere")));
    // A name that only begins like one it has.
    EXPECT_FALSE(file.exportsName(QStringLiteral("tarnAns")));
    EXPECT_FALSE(file.exportsName(QStringLiteral("tarnAnswers")));
}

BuiltPe exportingPe(bool sorted)
{
    PeSpec spec;
    spec.sortedNames = sorted;
    for (const char* name : {"zeta", "alpha", "mu", "beta", "omega", "gamma", "delta"})
        spec.exports << PeExportSpec{QString::fromLatin1(name), QString()};
    return buildPe(spec);
}

BinaryFile readPe(const QByteArray& bytes)
{
    return readBinary(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                      QStringLiteral("C:/host/fixture.dll"));
}

TEST(PeNameLookup, ASortedTableFindsEachNameAndNothingElse)
{
    const BinaryFile dll = readPe(exportingPe(true).bytes);
    ASSERT_EQ(dll.problem, QString());
    for (const QString& name : dll.exports())
        EXPECT_TRUE(dll.exportsName(name)) << qPrintable(name);
    for (const char* absent : {"", "a", "alphas", "epsilon", "zz", "Alpha"})
        EXPECT_FALSE(dll.exportsName(QString::fromLatin1(absent))) << absent;
}

// Windows' loader searches the name table by halves: in a table no linker
// wrote, out of order, a name it holds is not found, and the plugin that
// imports it does not load. plugin-host finds what the loader finds.
TEST(PeNameLookup, AnUnsortedTableHidesWhatTheSearchPassesBy)
{
    const BinaryFile dll = readPe(exportingPe(false).bytes);
    ASSERT_EQ(dll.problem, QString());
    ASSERT_EQ(dll.exports().first(), QStringLiteral("zeta"));
    // The search starts at "beta", in the middle, and goes right for "zeta",
    // which sits first.
    EXPECT_FALSE(dll.exportsName(QStringLiteral("zeta")));
    EXPECT_TRUE(dll.exportsName(QStringLiteral("beta")));
}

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
