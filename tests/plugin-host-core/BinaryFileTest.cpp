// Tables that multiply: a file that names one long name from every entry
// is read with that name once; a file whose tables ask for more than its
// size can hold is damaged, not a reason to hold gigabytes.

#include "BinaryFile.h"
#include "FileWords.h"
#include "HostileFiles.h"

#include <gtest/gtest.h>

using namespace pluginhost;

namespace {

class HostileTables : public ::testing::TestWithParam<HostileFileKind> {};

TEST_P(HostileTables, AreReadOnceOrCalledDamaged)
{
    const HostileFile hostile = GetParam().make();
    const BinaryFile file =
        readBinaryBytes(reinterpret_cast<const uchar*>(hostile.bytes.constData()),
                        hostile.bytes.size(), QStringLiteral("/plugins/hostile"));
    if (hostile.overBudget) {
        EXPECT_EQ(file.problem.kind, FormatProblem::OverBudget)
            << qPrintable(formatProblemText(file.problem));
        return;
    }
    ASSERT_FALSE(file.problem) << qPrintable(formatProblemText(file.problem));
    const QStringList entries = file.needed().isEmpty() ? file.exports() : file.needed();
    ASSERT_EQ(entries.size(), hostile.entries);
    // One name, held once however many entries name it.
    EXPECT_EQ(entries.first().constData(), entries.last().constData());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileTables, ::testing::ValuesIn(hostileFileKinds()),
                         [](const ::testing::TestParamInfo<HostileFileKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
