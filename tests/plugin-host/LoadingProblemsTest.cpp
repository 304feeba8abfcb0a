// What plugin-host finds out of a plugin that the loader refuses, decided
// from the file and its libraries before any code runs, and a load that
// hangs or an unload that keeps the library, observed in its child process.

#include "ElfBuilder.h"
#include "ExpectedMetaData.h"
#include "HostProcess.h"
#include "PluginCopies.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <csignal>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/types.h>
#endif

using namespace pluginhost;

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

QJsonObject jsonOf(const HostResult& result)
{
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

QString errorId(const HostResult& result)
{
    return jsonOf(result)
        .value(QStringLiteral("error"))
        .toObject()
        .value(QStringLiteral("id"))
        .toString();
}

// A plugin that writes to stdout, without a line end, or closes it, gets its
// true verdict: what it writes cannot reach the child's answers.
TEST(LoadingProblems, APluginsOwnStdoutCannotSpoilTheAnswer)
{
    for (const char* plugin : {PRINTING_PLUGIN_FILE, STDOUT_CLOSING_PLUGIN_FILE}) {
        for (const char* command : {"inspect", "run"}) {
            const HostResult result =
                runHost({QStringLiteral("--json"), QString::fromLatin1(command),
                         QString::fromLatin1(plugin)});
            ASSERT_TRUE(result.finished && !result.crashed) << plugin << " " << command;
            EXPECT_EQ(result.exitCode, 1) << plugin << " " << command;
            EXPECT_EQ(errorId(result), QStringLiteral("wrong-interface"))
                << plugin << " " << command << "\n"
                << qPrintable(result.out) << qPrintable(result.err);
        }
    }
}

// A flood of output is passed on up to a bound, then no more; the verdict
// is the plugin's own.
TEST(LoadingProblems, AFloodOfOutputIsPassedOnBounded)
{
    for (const char* command : {"inspect", "run"}) {
        const HostResult result = runHost({QStringLiteral("--json"), QString::fromLatin1(command),
                                           QStringLiteral(FLOODING_PLUGIN_FILE)});
        ASSERT_TRUE(result.finished && !result.crashed) << command;
        EXPECT_EQ(errorId(result), QStringLiteral("wrong-interface")) << command;
        EXPECT_GT(result.err.size(), 1000 * 1000) << command;
        EXPECT_LT(result.err.size(), 2 * 1000 * 1000) << command;
        EXPECT_TRUE(result.err.contains(QLatin1String("passes on no more of the plugin's output")))
            << command;
    }
}

// --no-load judges the file from its bytes: nothing of it runs, so a
// plugin whose initialiser leaves a mark leaves none. Loaded, it does.
TEST(LoadingProblems, NoLoadRunsNothingOfTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = QDir(dir.path()).filePath(QStringLiteral("ran"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARN_FIXTURE_MARKER_FILE"), marker);
    const QString plugin = QStringLiteral(MARKING_PLUGIN_FILE);

    const HostResult notLoaded = runHost(
        {QStringLiteral("--json"), QStringLiteral("--no-load"), QStringLiteral("inspect"), plugin},
        environment);
    ASSERT_TRUE(notLoaded.finished && !notLoaded.crashed) << qPrintable(notLoaded.err);
    EXPECT_EQ(notLoaded.exitCode, 0) << qPrintable(notLoaded.out) << qPrintable(notLoaded.err);
    EXPECT_FALSE(jsonOf(notLoaded).value(QStringLiteral("loaded")).toBool());
    EXPECT_FALSE(QFileInfo::exists(marker));

    const HostResult loaded =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), plugin}, environment);
    ASSERT_TRUE(loaded.finished && !loaded.crashed);
    EXPECT_EQ(errorId(loaded), QStringLiteral("wrong-interface"));
    EXPECT_TRUE(QFileInfo::exists(marker)) << "the control: loading runs its initialiser";
}

TEST(LoadingProblems, AHangingLoadBecomesAVerdict)
{
    for (const char* command : {"inspect", "run"}) {
        const HostResult result = runHost(
            {QStringLiteral("--json"), QStringLiteral("--load-timeout"), QStringLiteral("2"),
             QString::fromLatin1(command), QStringLiteral(HANGING_PLUGIN_FILE)});
        ASSERT_TRUE(result.finished && !result.crashed) << command;
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_EQ(errorId(result), QStringLiteral("hung")) << command << "\n"
                                                           << qPrintable(result.out);
    }
}

#if defined(Q_OS_UNIX)
// A plugin that allocates or computes without end meets the child's limit
// and is named for it, in either command. The sanitizers keep the address
// space to themselves, so the memory limit is not set under them.
TEST(LoadingProblems, APluginBeyondTheChildsLimitsIsNamedForIt)
{
    struct Case {
        const char* plugin;
        const char* fragment;
    };
    QList<Case> cases{{SPINNING_PLUGIN_FILE, "seconds of CPU time"}};
#if !defined(TARN_SANITIZED)
    cases.append(Case{ALLOCATING_PLUGIN_FILE, "ran out of memory"});
#endif
    for (const Case& limited : cases) {
        for (const char* command : {"inspect", "run"}) {
            const HostResult result =
                runHost({QStringLiteral("--json"), QStringLiteral("--child-memory"),
                         QStringLiteral("512"), QStringLiteral("--child-cpu"), QStringLiteral("1"),
                         QString::fromLatin1(command), QString::fromLatin1(limited.plugin)});
            ASSERT_TRUE(result.finished && !result.crashed) << limited.plugin << " " << command;
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(errorId(result), QStringLiteral("resource-limit"))
                << limited.plugin << " " << command << "\n"
                << qPrintable(result.out);
            EXPECT_TRUE(result.err.contains(QLatin1String(limited.fragment)))
                << qPrintable(result.err);
        }
    }
}
#endif

// The child that loads a misbehaving plugin dies; plugin-host does not, and
// its JSON is whole. Windows' loader catches the crash itself and fails the
// load instead.
TEST(LoadingProblems, ACrashWhileLoadingLeavesTheToolStanding)
{
#if defined(Q_OS_WIN)
    const QString expected = QStringLiteral("load-failed");
#else
    const QString expected = QStringLiteral("crashed");
#endif
    const HostResult result = runHost(
        {QStringLiteral("--json"), QStringLiteral("run"), QStringLiteral(CRASHING_PLUGIN_FILE)});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(errorId(result), expected) << qPrintable(result.out);
    EXPECT_FALSE(jsonOf(result).value(QStringLiteral("completed")).toBool());
#if !defined(Q_OS_WIN)
    // Its last words, quoted in the verdict (a sanitizer's report follows them).
    const QJsonObject error = jsonOf(result).value(QStringLiteral("error")).toObject();
    EXPECT_TRUE(error.value(QStringLiteral("pluginOutput"))
                    .toString()
                    .startsWith(QLatin1String("MisbehavingPlugin: about to crash")))
        << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(
        QLatin1String("The plugin's last output: MisbehavingPlugin: about to crash")));
#endif
}

// A plugin whose metadata names the other build. Qt's loader on Windows
// refuses it before it loads anything, in its own words; plugin-host gives
// that one verdict whether it loads the plugin or reads its bytes. Qt on
// Unix takes either build, and so does the verdict there.
TEST(LoadingProblems, APluginOfTheOtherBuildIsJudgedAsQtsLoaderJudgesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool debug = !QLibraryInfo::isDebugBuild();
    const QString plugin =
        copyWithMetaData(dir, QStringLiteral("otherBuild-"), [debug](QJsonObject& meta) {
            meta.insert(QStringLiteral("debug"), debug);
        });
    QJsonObject loadedError;
    for (const bool load : {true, false}) {
        QStringList arguments{QStringLiteral("--json")};
        if (!load)
            arguments << QStringLiteral("--no-load");
        const HostResult result =
            runHost(arguments + QStringList{QStringLiteral("inspect"), plugin});
        ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
        const QJsonObject error = jsonOf(result).value(QStringLiteral("error")).toObject();
#if defined(Q_OS_WIN)
        EXPECT_EQ(result.exitCode, 1) << qPrintable(result.out);
        EXPECT_EQ(errorId(result).toStdString(), "wrong-build") << qPrintable(result.out);
        EXPECT_TRUE(
            error.value(QStringLiteral("reason"))
                .toString()
                .startsWith(QStringLiteral("is a %1 build (its metadata says so)")
                                .arg(debug ? QStringLiteral("debug") : QStringLiteral("release"))))
            << qPrintable(result.out);
        if (load) {
            EXPECT_TRUE(error.value(QStringLiteral("qtError"))
                            .toString()
                            .contains(QLatin1String("(Cannot mix debug and release libraries.)")))
                << qPrintable(result.out);
            loadedError = error;
        } else {
            EXPECT_EQ(error.value(QStringLiteral("reason")),
                      loadedError.value(QStringLiteral("reason")));
        }
#else
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
        EXPECT_TRUE(error.isEmpty()) << qPrintable(result.out);
#endif
    }
}

// A TarnCfg older than the plugin: the file is there, one function is not.
// Found before loading, so run never stops halfway.
TEST(LoadingProblems, ATarnCfgLackingAFunctionIsNamed)
{
    const QString lacking = QStringLiteral(LACKING_TARNCFG_FILE);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString host = QStringLiteral(PLUGIN_HOST_FILE);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
#if defined(Q_OS_WIN)
    // Windows takes it from beside the host's executable.
    host = QDir(dir.path()).filePath(QFileInfo(host).fileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLUGIN_HOST_FILE), host));
    ASSERT_TRUE(QFile::copy(lacking, QDir(dir.path()).filePath(QFileInfo(lacking).fileName())));
#else
    // The loader takes LD_LIBRARY_PATH before the plugin's RUNPATH.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(lacking).absolutePath());
#endif
    for (const char* command : {"inspect", "run"}) {
        const HostResult result =
            runHostProgram(host,
                           {QStringLiteral("--json"), QString::fromLatin1(command),
                            QFileInfo(pluginFile).absoluteFilePath()},
                           environment, dir.path());
        ASSERT_TRUE(result.finished && !result.crashed) << command;
        EXPECT_EQ(result.exitCode, 1) << command;
#if defined(Q_OS_WIN)
        EXPECT_EQ(errorId(result), QStringLiteral("missing-symbol")) << qPrintable(result.out);
#else
        // Called through the PLT: Qt opens the plugin lazily, and the host
        // ends at the first call.
        EXPECT_EQ(errorId(result), QStringLiteral("missing-at-first-call"))
            << qPrintable(result.out);
#endif
        EXPECT_TRUE(result.err.contains(QLatin1String("HideRemView"))) << qPrintable(result.err);
    }
}

TEST(LoadingProblems, NeedsListsEveryLibraryAndWhereItWasLooked)
{
    const HostResult result = runHost(
        {QStringLiteral("--json"), QStringLiteral("inspect"), QStringLiteral(CHAIN_PLUGIN_FILE)});
    ASSERT_TRUE(result.finished && !result.crashed);
    const QJsonArray dependencies = jsonOf(result).value(QStringLiteral("dependencies")).toArray();
    bool middleFound = false;
    bool leafMissing = false;
    for (const QJsonValue value : dependencies) {
        const QJsonObject dependency = value.toObject();
        const QString name = dependency.value(QStringLiteral("name")).toString();
        if (name == QLatin1String(CHAIN_MIDDLE_FILE_NAME))
            middleFound = dependency.value(QStringLiteral("found")).toBool();
        if (name == QLatin1String(CHAIN_LEAF_FILE_NAME)) {
            leafMissing = !dependency.value(QStringLiteral("found")).toBool();
            EXPECT_EQ(dependency.value(QStringLiteral("chain")).toArray().size(), 3);
            EXPECT_FALSE(dependency.value(QStringLiteral("searched")).toArray().isEmpty());
        }
    }
    EXPECT_TRUE(middleFound) << qPrintable(result.out);
    EXPECT_TRUE(leafMissing) << qPrintable(result.out);

    const HostResult text = runHost({QStringLiteral("inspect"), QStringLiteral(CHAIN_PLUGIN_FILE)});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Needs:"))) << qPrintable(text.out);
    EXPECT_TRUE(text.out.contains(QStringLiteral(CHAIN_LEAF_FILE_NAME ": not found")))
        << qPrintable(text.out);
}

TEST(LoadingProblems, RunSaysWhetherTheLibraryLeftTheProcess)
{
    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("run"), pluginFile});
    ASSERT_TRUE(result.finished && !result.crashed);
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.err);
    const QJsonArray steps = jsonOf(result).value(QStringLiteral("steps")).toArray();
    ASSERT_FALSE(steps.isEmpty());
    const QJsonObject unload = steps.last().toObject();
    EXPECT_EQ(unload.value(QStringLiteral("id")).toString(), QStringLiteral("unload-library"));
    EXPECT_EQ(unload.value(QStringLiteral("text")).toString(),
              QStringLiteral("true, and the library left the process"));
}

#if defined(Q_OS_LINUX)
// A well-formed shared library of another word size, named for what it is:
// 32-bit x86, and x32 (x86-64's machine in a 32-bit file).
class OtherWordSize : public ::testing::TestWithParam<std::pair<quint16, const char*>> {};

TEST_P(OtherWordSize, IsWrongArchitectureNotDamaged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ElfSpec spec;
    spec.wordSize = 32;
    spec.machine = GetParam().first;
    spec.needed = QStringList{QStringLiteral("libc.so.6")};
    spec.exports = QStringList{QStringLiteral("qt_plugin_instance")};
    const QString library = QDir(dir.path()).filePath(QStringLiteral("libx86.so"));
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = buildElf(spec).bytes;
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), library});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(errorId(result), QStringLiteral("wrong-architecture")) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QLatin1String(GetParam().second))) << qPrintable(result.err);
}

INSTANTIATE_TEST_SUITE_P(Machines, OtherWordSize,
                         ::testing::Values(std::make_pair(quint16(3), "built for 32-bit x86"),
                                           std::make_pair(quint16(62), "built for x32")),
                         [](const ::testing::TestParamInfo<std::pair<quint16, const char*>>& info) {
                             // EM_386, or EM_X86_64 in a 32-bit file.
                             return std::string(info.param.first == 3 ? "i386" : "x32");
                         });

// A needed library named by a path is opened as that path only, and said so.
TEST(LoadingProblems, ANeededPathIsLookedForNowhereElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ElfSpec spec;
    spec.needed = QStringList{QStringLiteral("./libs/libnothere.so")};
    spec.exports = QStringList{QStringLiteral("qt_plugin_instance")};
    spec.qtMetaData = QByteArray(metaDataMarker) + toBinaryJson(expectedMetaData());
    const QString library = QDir(dir.path()).filePath(QStringLiteral("libneedspath.so"));
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = buildElf(spec).bytes;
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const HostResult result = runHost({QStringLiteral("inspect"), library});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_TRUE(result.out.contains(
        QLatin1String("./libs/libnothere.so: not found (looked in only the path it names)")))
        << qPrintable(result.out);
}
#endif

#if defined(Q_OS_UNIX)
// An intact plugin whose absolute path is longer than the system allows,
// reached by a short relative path: never damaged. Qt 5.15 refuses the path,
// which is then named; Qt 5.6 loads the plugin through it.
TEST(LoadingProblems, APathLongerThanTheSystemAllowsIsNotDamage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    dir.setAutoRemove(false); // rm -rf below: QDir cannot remove what it cannot name
    const QString level = QString(200, QLatin1Char('d'));
    QStringList steps;
    for (int i = 0; i < 22; ++i)
        steps << QStringLiteral("mkdir %1 && cd -P %1").arg(level);
    // bash walks down one short step at a time (cd -P), where no absolute
    // path of more than 4096 bytes is ever needed.
    const QString script =
        QStringLiteral(
            "cd \"$1\" && %1 && cp \"$2\" plugin.so && exec \"$0\" --json inspect plugin.so")
            .arg(steps.join(QStringLiteral(" && ")));
    const HostResult result =
        runHostProgram(QStringLiteral("/bin/bash"),
                       {QStringLiteral("-c"), script, QStringLiteral(PLUGIN_HOST_FILE), dir.path(),
                        QFileInfo(pluginFile).absoluteFilePath()});
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()});
    ASSERT_TRUE(result.finished && !result.crashed);
    if (result.exitCode == 0) {
        EXPECT_EQ(errorId(result), QString()) << qPrintable(result.out);
        return;
    }
    EXPECT_EQ(result.exitCode, 1) << qPrintable(result.err);
    EXPECT_EQ(errorId(result), QStringLiteral("load-failed")) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QLatin1String("4096 bytes"))) << qPrintable(result.err);
}

#endif

// Whether process `pid` still runs: gone, or ended and waiting to be reaped.
bool stillRuns(int pid)
{
#if defined(Q_OS_WIN)
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return !stat.open(QIODevice::ReadOnly) || !stat.readAll().contains(") Z ");
#endif
}

void endProcess(int pid)
{
#if defined(Q_OS_WIN)
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
#else
    ::kill(pid_t(pid), SIGKILL);
#endif
}

// What a plugin starts while it loads ends with the child that loaded it.
TEST(LoadingProblems, NothingAPluginStartsOutlivesTheInspect)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = QDir(dir.path()).filePath(QStringLiteral("pid"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARN_FIXTURE_PID_FILE"), pidFile);
    const HostResult result = runHost(
        {QStringLiteral("--json"), QStringLiteral("inspect"), QStringLiteral(FORKING_PLUGIN_FILE)},
        environment);
    ASSERT_TRUE(result.finished && !result.crashed);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the plugin started nothing";
    const int pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    bool running = true;
    for (int i = 0; i < 50 && running; ++i) {
        running = stillRuns(pid);
        if (running)
            QThread::msleep(100);
    }
    EXPECT_FALSE(running) << "process " << pid << " outlived the inspect";
    if (running)
        endProcess(pid);
}

} // namespace
