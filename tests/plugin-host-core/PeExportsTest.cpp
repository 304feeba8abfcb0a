// Names looked up in a DLL as Windows' loader looks them up: by a binary
// search of its sorted name table.

#include "BinaryFile.h"
#include "FileWords.h"
#include "PeBuilder.h"

#include <gtest/gtest.h>

using namespace pluginhost;

namespace {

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
    return readBinaryBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                           QStringLiteral("C:/host/fixture.dll"));
}

TEST(PeNameLookup, ASortedTableFindsEachNameAndNothingElse)
{
    const BinaryFile dll = readPe(exportingPe(true).bytes);
    ASSERT_FALSE(dll.problem) << qPrintable(formatProblemText(dll.problem));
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
    ASSERT_FALSE(dll.problem) << qPrintable(formatProblemText(dll.problem));
    ASSERT_EQ(dll.exports().first(), QStringLiteral("zeta"));
    // The search starts at "beta", in the middle, and goes right for "zeta",
    // which sits first.
    EXPECT_FALSE(dll.exportsName(QStringLiteral("zeta")));
    EXPECT_TRUE(dll.exportsName(QStringLiteral("beta")));
}

} // namespace
