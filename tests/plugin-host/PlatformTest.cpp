// The Qt platform is plugin-host's to find, not the file's fault: a display
// that is named but cannot be reached, or a platform that is not there,
// ends the loading child before it reads the plugin, and plugin-host then
// loads it on the offscreen platform instead of calling a good plugin
// damaged.

#include "HostProcess.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Environment {
    const char* name;
    const char* command;
    QList<QPair<QString, QString>> set;
};

void PrintTo(const Environment& row, std::ostream* os)
{
    *os << row.name;
}

const Environment environments[] = {
    {"displayOnAHostThatIsNotThere", "inspect", {{"DISPLAY", "nohost.invalid:0"}}},
    {"platformThatIsNotThere", "inspect", {{"QT_QPA_PLATFORM", "nosuchplatform"}}},
    {"runOnAPlatformThatIsNotThere", "run", {{"QT_QPA_PLATFORM", "nosuchplatform"}}},
};

QProcessEnvironment without(const QStringList& names)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : names)
        environment.remove(name);
    return environment;
}

class Platform : public ::testing::TestWithParam<Environment> {};

TEST_P(Platform, AGoodPluginIsLoadedOnOffscreen)
{
    QProcessEnvironment environment =
        without({QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                 QStringLiteral("WAYLAND_DISPLAY")});
    for (const auto& variable : GetParam().set)
        environment.insert(variable.first, variable.second);
    const HostResult result =
        runHost({QStringLiteral("--json"), QString::fromLatin1(GetParam().command),
                 QStringLiteral(TARNCFGREMPLUGIN_FILE)},
                environment);
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
    const QJsonObject json = QJsonDocument::fromJson(result.out.toUtf8()).object();
    EXPECT_FALSE(json.contains(QStringLiteral("error"))) << qPrintable(result.out);
}

INSTANTIATE_TEST_SUITE_P(Environments, Platform, ::testing::ValuesIn(environments),
                         [](const ::testing::TestParamInfo<Environment>& info) {
                             return std::string(info.param.name);
                         });

// The hidden mode run by hand where no display answers: it chooses
// offscreen as the parent would, and answers.
TEST(PlatformChild, RunByHandWithoutADisplayAnswers)
{
    const QString build = childBuildOf(QStringLiteral(CHILD_PROGRAM_FILE));
    ASSERT_FALSE(build.isEmpty());
    const HostResult result =
        runHostProgram(QStringLiteral(CHILD_PROGRAM_FILE),
                       {QStringLiteral("--child"), build, QStringLiteral("inspect"),
                        QStringLiteral(TARNCFGREMPLUGIN_FILE)},
                       without({QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                                QStringLiteral("WAYLAND_DISPLAY")}));
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.contains(QLatin1String("\"type\":\"result\"")))
        << qPrintable(result.out);
}

} // namespace
