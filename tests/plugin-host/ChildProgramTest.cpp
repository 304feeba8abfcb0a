// plugin-host's loading child as part of plugin-host's own installation:
// whatever stands beside plugin-host in its place (nothing, a file that
// cannot run, another program, another build's child) is named as
// plugin-host's fault, never the plugin's; a child started by another
// build loads nothing; and an interrupted or killed plugin-host leaves no
// child behind.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#endif

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

QString childNameIn(const QString& folder)
{
    return QDir(folder).filePath(QFileInfo(QStringLiteral(CHILD_PROGRAM_FILE)).fileName());
}

// plugin-host copied into `folder`, where Windows then looks for the
// plugin's TarnCfg too.
QString hostCopyIn(const QString& folder)
{
    QString host = QDir(folder).filePath(QFileInfo(QStringLiteral(PLUGIN_HOST_FILE)).fileName());
    if (!QFile::copy(QStringLiteral(PLUGIN_HOST_FILE), host))
        return QString();
#if defined(Q_OS_WIN)
    const QString tarnCfg = QStringLiteral(TARNCFG_FILE);
    if (!QFile::copy(tarnCfg, QDir(folder).filePath(QFileInfo(tarnCfg).fileName())))
        return QString();
#endif
    return host;
}

#if defined(Q_OS_UNIX)
bool writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body + '\n');
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}
#endif

struct ChildInPlace {
    const char* name;
    // Puts it beside plugin-host's copy in `folder`.
    std::function<bool(const QString& folder)> place;
    const char* fragment; // of the reason
};

void PrintTo(const ChildInPlace& row, std::ostream* os)
{
    *os << row.name;
}

const ChildInPlace childrenInPlace[] = {
    {"missing", [](const QString&) { return true; }, ", is not there"},
    // plugin-host itself, which refuses the child's arguments and says nothing on stdout.
    {"anotherProgram",
     [](const QString& folder) {
         return QFile::copy(QStringLiteral(PLUGIN_HOST_FILE), childNameIn(folder));
     },
     ", ended without a word (exit status 0x2)"},
#if defined(Q_OS_UNIX)
    {"notExecutable",
     [](const QString& folder) {
         return QFile::copy(QStringLiteral(CHILD_PROGRAM_FILE), childNameIn(folder)) &&
                QFile::setPermissions(childNameIn(folder),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner);
     },
     ", cannot be run (not executable)"},
    {"theShellsTrue",
     [](const QString& folder) { return writeScript(childNameIn(folder), "exit 0"); },
     ", ended without a word (exit status 0x0)"},
    // A child of before the hello: its answers are not believed.
    {"anOlderWire",
     [](const QString& folder) {
         return writeScript(childNameIn(folder),
                            R"(echo 'plugin-host-child: {"type":"started","answerDescriptor":1}')"
                            "\n"
                            R"(echo 'plugin-host-child: {"type":"result","completed":true}')");
     },
     R"(, does not speak this plugin-host's wire (it says "plugin-host-child: {"type":"started")"},
    {"anotherBuild",
     [](const QString& folder) {
         return writeScript(
             childNameIn(folder),
             R"(echo 'plugin-host-child: {"type":"hello","build":"plugin-host-0.1/wire-0"}')");
     },
     ", is of another build (plugin-host-0.1/wire-0; this plugin-host is plugin-host-" TARN_VERSION
     "/wire-"},
    {"silent",
     [](const QString& folder) { return writeScript(childNameIn(folder), "exec sleep 30"); },
     ", said nothing of plugin-host's within 2 seconds"},
#endif
};

class ChildInstall : public ::testing::TestWithParam<ChildInPlace> {};

TEST_P(ChildInstall, IsPluginHostsOwnFaultNeverThePlugins)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString host = hostCopyIn(dir.path());
    ASSERT_FALSE(host.isEmpty());
    ASSERT_TRUE(GetParam().place(dir.path()));
    for (const char* command : {"inspect", "run"}) {
        const HostResult result =
            runHostProgram(host, {QStringLiteral("--json"), QStringLiteral("--load-timeout"),
                                  QStringLiteral("2"), QString::fromLatin1(command), pluginFile});
        ASSERT_TRUE(result.finished && !result.crashed) << command;
        EXPECT_EQ(result.exitCode, 1) << command;
        const QJsonObject error = QJsonDocument::fromJson(result.out.toUtf8())
                                      .object()
                                      .value(QStringLiteral("error"))
                                      .toObject();
        EXPECT_EQ(error.value(QStringLiteral("id")).toString(), QStringLiteral("broken-install"))
            << command << ": " << qPrintable(result.out);
        const QString reason = error.value(QStringLiteral("reason")).toString();
        EXPECT_TRUE(reason.startsWith(
            QLatin1String("could not be judged: plugin-host's installation is broken: its child "
                          "program, plugin-host-child, in ")))
            << qPrintable(reason);
        EXPECT_TRUE(reason.contains(QLatin1String(GetParam().fragment))) << qPrintable(reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Beside, ChildInstall, ::testing::ValuesIn(childrenInPlace),
                         [](const ::testing::TestParamInfo<ChildInPlace>& info) {
                             return std::string(info.param.name);
                         });

// The same copy with the real child beside it: the row above is the
// child's doing alone.
TEST(ChildInstall, TheRealChildBesideACopyLoadsThePlugin)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString host = hostCopyIn(dir.path());
    ASSERT_FALSE(host.isEmpty());
    ASSERT_TRUE(QFile::copy(QStringLiteral(CHILD_PROGRAM_FILE), childNameIn(dir.path())));
    const HostResult result = runHostProgram(host, {QStringLiteral("inspect"), pluginFile});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out + result.err);
}

// Started by a plugin-host of another build, the child names its own and
// loads nothing: the marking plugin leaves its mark when it is loaded.
TEST(ChildInstall, AChildOfAnotherBuildsParentLoadsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = QDir(dir.path()).filePath(QStringLiteral("loaded"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARN_FIXTURE_MARKER_FILE"), marker);
    const HostResult result =
        runHostProgram(QStringLiteral(CHILD_PROGRAM_FILE),
                       {QStringLiteral("--child"), QStringLiteral("plugin-host-0.1/wire-0"),
                        QStringLiteral("inspect"), QStringLiteral(MARKING_PLUGIN_FILE)},
                       environment);
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 87);
    EXPECT_TRUE(result.out.startsWith(
        QLatin1String(R"(plugin-host-child: {"build":"plugin-host-)" TARN_VERSION "/wire-")))
        << qPrintable(result.out);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the plugin was loaded";
}

// A plugin whose path no ANSI code page holds reaches plugin-host and its
// child whole: Windows hands a program such a name only on its wide
// command line.
TEST(ChildInstall, APluginWhosePathNoCodePageHoldsIsLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString host = hostCopyIn(dir.path());
    ASSERT_FALSE(host.isEmpty());
    ASSERT_TRUE(QFile::copy(QStringLiteral(CHILD_PROGRAM_FILE), childNameIn(dir.path())));
    const QString folder =
        QDir(dir.path()).filePath(QString::fromUtf8("Fernbedienung \xe2\x9c\x93"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString plugin = QDir(folder).filePath(QFileInfo(pluginFile).fileName());
    ASSERT_TRUE(QFile::copy(pluginFile, plugin));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#if !defined(Q_OS_WIN)
    // TarnCfg beside the plugin's own build, as its RUNPATH finds it there.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       QFileInfo(QStringLiteral(TARNCFG_FILE)).absolutePath());
#endif
    const HostResult result = runHostProgram(
        host, {QStringLiteral("--json"), QStringLiteral("run"), plugin}, environment);
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out + result.err);
    EXPECT_TRUE(result.out.contains(QLatin1String("Fernbedienung \\u2713")) ||
                result.out.contains(QString::fromUtf8("Fernbedienung \xe2\x9c\x93")))
        << qPrintable(result.out);
}

#if defined(Q_OS_UNIX)
// Whether process `pid` still runs (a zombie has ended).
bool stillRuns(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z ");
}

// The process whose parent is `parent`, or 0.
pid_t childOf(qint64 parent)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            return pid_t(entry.toInt());
    }
    return 0;
}

struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.name;
}

const Ending endings[] = {
    {"ctrlC", SIGINT}, {"term", SIGTERM}, {"hangUp", SIGHUP}, {"kill", SIGKILL}};

class EndedPluginHost : public ::testing::TestWithParam<Ending> {};

// A plugin that hangs in its load, and plugin-host ended while it waits.
TEST_P(EndedPluginHost, LeavesNoChildBehind)
{
    QProcess host;
    host.start(QStringLiteral(PLUGIN_HOST_FILE),
               {QStringLiteral("--load-timeout"), QStringLiteral("120"), QStringLiteral("inspect"),
                QStringLiteral(HANGING_PLUGIN_FILE)});
    ASSERT_TRUE(host.waitForStarted());
    pid_t child = 0;
    for (int i = 0; i < 100 && child == 0; ++i) {
        QThread::msleep(100);
        child = childOf(host.processId());
    }
    ASSERT_NE(child, 0) << "plugin-host started no child";
    // Into the plugin's load: past the group and the signals being set up.
    QThread::msleep(500);
    ::kill(pid_t(host.processId()), GetParam().signal);
    ASSERT_TRUE(host.waitForFinished(10000));
    bool running = true;
    for (int i = 0; i < 50 && running; ++i) {
        running = stillRuns(child);
        if (running)
            QThread::msleep(100);
    }
    EXPECT_FALSE(running) << "the child, " << child << ", outlived plugin-host";
    if (running)
        ::kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(BySignal, EndedPluginHost, ::testing::ValuesIn(endings),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });
#endif

} // namespace
