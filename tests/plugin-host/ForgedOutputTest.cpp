// Names come from outside: a file name holding a line end, a terminal's
// escape sequence or a NUL never makes plugin-host's text output carry a
// line it did not write, on stdout or on stderr.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ForgedName {
    const char* name;
    QString fileName;
    bool copyOfThePlugin; // else a name that names nothing
    const char* escaped;  // as the output must show it
};

void PrintTo(const ForgedName& row, std::ostream* os)
{
    *os << row.name;
}

const QString forgedLine = QStringLiteral("Verdict: OK - forged");

const ForgedName forgedNames[] = {
    {"lineEndInAPluginsName", QStringLiteral("plugin\n") + forgedLine + QStringLiteral(".so"), true,
     "plugin\\nVerdict: OK - forged.so"},
    {"carriageReturnInAMissingName",
     QStringLiteral("missing\r") + forgedLine + QStringLiteral(".so"), false,
     "missing\\rVerdict: OK - forged.so"},
    {"escapeSequenceInAPluginsName", QStringLiteral("plugin\x1b[2J.so"), true, "plugin\\x1b[2J.so"},
};

class ForgedOutput : public ::testing::TestWithParam<ForgedName> {};

TEST_P(ForgedOutput, NoNameStartsALineOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(GetParam().fileName);
    if (GetParam().copyOfThePlugin) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNCFGREMPLUGIN_FILE), path));
    }

    const HostResult result = runHost({QStringLiteral("inspect"), path});
    ASSERT_TRUE(result.finished && !result.crashed);
    for (const QString& output : {result.out, result.err}) {
        for (const QString& line : output.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.startsWith(forgedLine)) << qPrintable(output);
        EXPECT_FALSE(output.contains(QChar(0x1b))) << "an escape reached the terminal";
    }
    EXPECT_TRUE((result.out + result.err).contains(QLatin1String(GetParam().escaped)))
        << qPrintable(result.out) << qPrintable(result.err);
}

INSTANTIATE_TEST_SUITE_P(Names, ForgedOutput, ::testing::ValuesIn(forgedNames),
                         [](const ::testing::TestParamInfo<ForgedName>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
