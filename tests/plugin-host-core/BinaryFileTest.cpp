// A file read from its bytes. Tables that multiply: a file that names one
// long name from every entry is read with that name once; a file whose
// tables ask for more than its size can hold is damaged, not a reason to
// hold gigabytes. A file that changes under its reader is damaged as far as
// that reading goes, whatever its bytes seemed to say.

#include "BinaryFile.h"
#include "ElfBuilder.h"
#include "FileWords.h"
#include "HostileFiles.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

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

// The source takes the file's size when it is made; the file then shrinks
// to its first half, so the reading meets zeros past the new end.
TEST(ChangingFile, IsDamagedWithoutAPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/libchanging.so");
    const QByteArray bytes = buildElf(ElfSpec()).bytes;
    QFile write(path);
    ASSERT_TRUE(write.open(QIODevice::WriteOnly) && write.write(bytes) == bytes.size());
    write.close();

    QFile input(path);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const ByteSource source(&input);
    ASSERT_TRUE(QFile::resize(path, bytes.size() / 2));
    const BinaryFile file = readBinaryBytes(source, path);
    EXPECT_EQ(file.problem.kind, FormatProblem::FileChanged)
        << qPrintable(formatProblemText(file.problem));
    EXPECT_EQ(file.problem.offset, -1);
    EXPECT_EQ(formatProblemText(file.problem),
              QStringLiteral("the file changed while it was read (is it being rewritten?)"));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileTables, ::testing::ValuesIn(hostileFileKinds()),
                         [](const ::testing::TestParamInfo<HostileFileKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
