// plugin-host on inputs that are not a loadable Kelvo plugin: a clear
// message naming the file and the reason, the right exit status, and never a
// crash or a hang, for both commands and in both output forms.

#include "ByteWriter.h"
#include "ElfFormat.h"
#include "ExpectedMetaData.h"
#include "HostProcess.h"
#include "PeFormat.h"
#include "PluginCopies.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

// A copy of the plugin whose metadata claims it was built with Qt 6.0.0.
QString builtForQt6(const QTemporaryDir& dir)
{
    return copyWithMetaData(dir, QStringLiteral("qt6-"), [](QJsonObject& meta) {
        meta.insert(QStringLiteral("version"), 0x060000);
    });
}

// A copy of the plugin whose header names another machine: AArch64 for an
// ELF file, x86-64 for a 32-bit PE file, and the reverse where that is ours.
QString builtForAnotherMachine(const QTemporaryDir& dir)
{
    QByteArray data = readAll(pluginFile);
    const bool pe = data.startsWith(pe::dosMagic);
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // Either builds little-endian; e_machine lies at one place in both classes.
    const qint64 record =
        pe ? qint64(format::decode(bytes, pe::dosHeader.lfanew, true)) + pe::signatureSize : 0;
    const format::Field& field = pe ? pe::coffHeader.machine : elf::layout(64).header.machine;
    const quint64 machine =
        format::decode(bytes, {record + field.offset, field.width, field.name}, true);
    const quint64 other =
        pe ? quint64(machine == pe::machineI386 ? pe::machineAmd64 : pe::machineI386)
           : quint64(machine == elf::emAarch64 ? elf::emX86_64 : elf::emAarch64);
    patchField(data, record, field, other);
    return write(dir, QStringLiteral("other-machine-") + QFileInfo(pluginFile).fileName(), data);
}

struct BadInput {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make;
    const char* problem;
    QStringList fragments;
};

void PrintTo(const BadInput& input, std::ostream* os)
{
    *os << input.name;
}

const BadInput badInputs[] = {
    {"textFile",
     [](const QTemporaryDir& d) {
         return write(d, QStringLiteral("notes.so"), "not a library, just text\n");
     },
     "not-a-shared-library",
     {QStringLiteral("is not a shared library")}},
    {"emptyFile",
     [](const QTemporaryDir& d) { return write(d, QStringLiteral("empty.so"), {}); },
     "not-a-shared-library",
     {QStringLiteral("is not a shared library")}},
    {"truncatedCopy",
     [](const QTemporaryDir& d) {
         const QByteArray plugin = readAll(pluginFile);
         return write(d, QStringLiteral("half.so"), plugin.left(plugin.size() / 2));
     },
     "damaged",
     // Judged from the file's own headers before Qt is asked.
     {QStringLiteral("is damaged"), QStringLiteral("past the end of the file")}},
    {"headerOnlyCopy",
     [](const QTemporaryDir& d) {
         return write(d, QStringLiteral("header.so"), readAll(pluginFile).left(64));
     },
     "damaged",
     {QStringLiteral("is damaged")}},
    {"sharedLibraryNotAPlugin",
     [](const QTemporaryDir&) { return QStringLiteral(TARNCFG_FILE); },
     "not-a-qt-plugin",
     {QStringLiteral("not a Qt plugin")}},
    {"otherInterface",
     [](const QTemporaryDir&) { return QStringLiteral(OTHER_INTERFACE_PLUGIN_FILE); },
     "wrong-interface",
     {QStringLiteral("org.tarn.fixture.IOtherInterface/1.0"),
      QStringLiteral("com.Kelvo.IpluginInterfaceAPI/4.0")}},
    {"missingDependencies",
     [](const QTemporaryDir&) { return QStringLiteral(MISSING_DEPENDENCY_PLUGIN_FILE); },
     "missing-dependency",
     // Every one, not just the first.
     {QStringLiteral(FIXTURE_DEPENDENCY_FILE_NAME),
      QStringLiteral(FIXTURE_DEPENDENCY_TOO_FILE_NAME), QStringLiteral("needs 2 libraries")}},
    {"missingDependencyOfADependency",
     [](const QTemporaryDir&) { return QStringLiteral(CHAIN_PLUGIN_FILE); },
     "missing-dependency",
     {QFileInfo(QStringLiteral(CHAIN_PLUGIN_FILE)).fileName() +
      QStringLiteral(" -> " CHAIN_MIDDLE_FILE_NAME " -> " CHAIN_LEAF_FILE_NAME)}},
    {"noInstance",
     [](const QTemporaryDir&) { return QStringLiteral(NO_INSTANCE_PLUGIN_FILE); },
     "no-instance",
     {QStringLiteral("gave no plugin instance")}},
    {"crashesWhileLoading",
     [](const QTemporaryDir&) { return QStringLiteral(CRASHING_PLUGIN_FILE); },
#if defined(Q_OS_WIN)
     // Windows' loader catches a crash in a DLL's initialisation itself.
     "load-failed",
     {QStringLiteral("cannot be loaded")}},
#else
     "crashed",
     {QStringLiteral("crashed while the system loader loaded the library")}},
#endif
#if defined(Q_OS_WIN)
    // A DLL that no Windows process of plugin-host's loads: inspect judges
    // it for the Kelvo host (run for this one), whose machine is the same.
    {"anotherMachine",
     builtForAnotherMachine,
     "wrong-architecture",
     {QStringLiteral("is built for x86-64 Windows"),
      QStringLiteral(" host is 32-bit x86 Windows")}},
#else
    {"anotherMachine",
     builtForAnotherMachine,
     "wrong-architecture",
     {QStringLiteral("is built for "), QStringLiteral("this host is ")}},
#endif
    {"anExecutable",
     [](const QTemporaryDir&) { return QStringLiteral(PLUGIN_HOST_FILE); },
     "not-a-shared-library",
     {QStringLiteral("executable"), QStringLiteral("not a shared library")}},
    {"aRelocatableObject",
     [](const QTemporaryDir& d) {
         // Copied to a name of a library, as a mistaken build would.
         QString copy = QDir(d.path()).filePath(QStringLiteral("libobject.so"));
         QFile::copy(QStringLiteral(RELOCATABLE_OBJECT_FILE), copy);
         return copy;
     },
     "not-a-shared-library",
     {QStringLiteral("not a shared library")}},
#if defined(Q_OS_LINUX)
    // Intact, but Qt takes a file named so for split debug information.
    {"intactCopyNamedDebug",
     [](const QTemporaryDir& d) {
         return write(d, QStringLiteral("TarnCfgRemPlugin.debug"), readAll(pluginFile));
     },
     "load-failed",
     {QStringLiteral("rename it")}},
#endif
#if defined(Q_OS_UNIX)
    // Each way a file cannot be read is checkFileAccess's (FileAccessTest);
    // one through the whole tool: never opened, so never a hang.
    {"aFifo",
     [](const QTemporaryDir& d) {
         QString fifo = QDir(d.path()).filePath(QStringLiteral("plugin.so"));
         if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
             ADD_FAILURE() << "mkfifo failed";
         return fifo;
     },
     "not-a-shared-library",
     {QStringLiteral("not a regular file")}},
#endif
    {"incompatibleQt",
     builtForQt6,
     "incompatible-qt",
     {QStringLiteral("built for Qt 6.0.0"), QStringLiteral("incompatible Qt library")}},
};

class BadInputs : public ::testing::TestWithParam<std::tuple<BadInput, const char*>> {
protected:
    QTemporaryDir dir;
};

TEST_P(BadInputs, ClearMessageAndExitStatusOne)
{
    const BadInput& input = std::get<0>(GetParam());
    const QString command = QString::fromLatin1(std::get<1>(GetParam()));
    ASSERT_TRUE(dir.isValid());
    const QString path = input.make(dir);

    const HostResult text = runHost({command, path});
    ASSERT_TRUE(text.finished) << "hung";
    ASSERT_FALSE(text.crashed) << qPrintable(text.err);
    EXPECT_EQ(text.exitCode, 1);
    // Named in the system's own form, however the caller wrote it.
    EXPECT_TRUE(text.err.contains(QDir::toNativeSeparators(path))) << qPrintable(text.err);
    for (const QString& fragment : input.fragments)
        EXPECT_TRUE(text.err.contains(fragment)) << "no \"" << qPrintable(fragment) << "\" in\n"
                                                 << qPrintable(text.err);

    const HostResult json = runHost({QStringLiteral("--json"), command, path});
    ASSERT_TRUE(json.finished && !json.crashed);
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QJsonObject error = document.value(QStringLiteral("error")).toObject();
    EXPECT_EQ(error.value(QStringLiteral("id")), QString::fromLatin1(input.problem))
        << qPrintable(json.out);
    // A damaged file's place, the same in both forms; no other problem has one.
    if (qstrcmp(input.problem, "damaged") == 0) {
        ASSERT_TRUE(error.value(QStringLiteral("offset")).isDouble()) << qPrintable(json.out);
        const auto offset = qint64(error.value(QStringLiteral("offset")).toDouble());
        EXPECT_TRUE(text.err.contains(QStringLiteral("at byte 0x%1: ").arg(offset, 0, 16)))
            << offset << " is not in\n"
            << qPrintable(text.err);
    } else {
        EXPECT_FALSE(error.contains(QStringLiteral("offset"))) << qPrintable(json.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputs,
    ::testing::Combine(::testing::ValuesIn(badInputs), ::testing::Values("inspect", "run")),
    [](const ::testing::TestParamInfo<std::tuple<BadInput, const char*>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
    });

// A command line that is wrong: one line on stderr naming what was wrong,
// with the value given, and where the usage is; exit status 2. With --json
// the same words as a document.
struct Usage {
    const char* name;
    QStringList arguments;
    QString error; // the line, less "plugin-host: " and the pointer to --help
};

void PrintTo(const Usage& usage, std::ostream* os)
{
    *os << usage.name;
}

const QString missingFolder = QStringLiteral("no-such-host-folder");
const QString shownPlugin = QDir::toNativeSeparators(pluginFile);

const Usage usages[] = {
    {"noArguments", {}, QStringLiteral("no command given: inspect or run")},
    {"inspectWithoutFile",
     {QStringLiteral("inspect")},
     QStringLiteral("a plugin file or folder is missing after inspect")},
    {"runWithoutFile",
     {QStringLiteral("run")},
     QStringLiteral("a plugin file is missing after run")},
    {"unknownCommand",
     {QStringLiteral("frobnicate"), pluginFile},
     QStringLiteral("unknown command \"frobnicate\": the commands are inspect and run")},
    {"runTwoPlugins",
     {QStringLiteral("run"), pluginFile, pluginFile},
     QStringLiteral("run takes one plugin file, not 2")},
    {"unknownOption",
     {QStringLiteral("--bogus"), QStringLiteral("inspect"), pluginFile},
     QStringLiteral("Unknown option 'bogus'")},
    // Not advertised, so not taken either.
    {"helpAll", {QStringLiteral("--help-all")}, QStringLiteral("Unknown option 'help-all'")},
    {"optionWithoutValue",
     {QStringLiteral("inspect"), pluginFile, QStringLiteral("--host-dir")},
     QStringLiteral("Missing value after '--host-dir'")},
    {"emptyPluginName",
     {QStringLiteral("inspect"), pluginFile, QString()},
     QStringLiteral("a plugin file's name is empty")},
    {"noJobs",
     {QStringLiteral("--jobs"), QStringLiteral("0"), QStringLiteral("inspect"), pluginFile},
     QStringLiteral("--jobs takes a number of files, 1 or more, not \"0\"")},
    {"tooLittleChildMemory",
     {QStringLiteral("--child-memory"), QStringLiteral("64"), QStringLiteral("inspect"),
      pluginFile},
     QStringLiteral("--child-memory takes a number of megabytes, 128 or more, not \"64\": less "
                    "leaves the plugin no room to load in")},
    {"childCpuNotANumber",
     {QStringLiteral("--child-cpu"), QStringLiteral("soon"), QStringLiteral("inspect"), pluginFile},
     QStringLiteral("--child-cpu takes a number of seconds, 1 or more, not \"soon\"")},
    {"noLoadTimeout",
     {QStringLiteral("--load-timeout"), QStringLiteral("0"), QStringLiteral("run"), pluginFile},
     QStringLiteral("--load-timeout takes a number of seconds, 1 or more, not \"0\"")},
    {"hostQtNotAVersion",
     {QStringLiteral("--host-qt"), QStringLiteral("five"), QStringLiteral("inspect"), pluginFile},
     QStringLiteral("--host-qt takes a version such as 5.6 or 5.6.3, not \"five\"")},
    {"hostDirThatDoesNotExist",
     {QStringLiteral("--host-dir"), missingFolder, QStringLiteral("inspect"), pluginFile},
     QStringLiteral("--host-dir takes the host's installed folder: %1 does not exist")
         .arg(missingFolder)},
    {"hostDirThatIsNoFolder",
     {QStringLiteral("--host-dir"), pluginFile, QStringLiteral("inspect"), pluginFile},
     QStringLiteral("--host-dir takes the host's installed folder: %1 is no folder")
         .arg(shownPlugin)},
    {"hostDirEmpty",
     {QStringLiteral("--host-dir"), QString(), QStringLiteral("run"), pluginFile},
     QStringLiteral("--host-dir takes the host's installed folder: it was given an empty name")},
    // What applies to inspect only is refused for run, never ignored.
    {"runWithoutLoading",
     {QStringLiteral("--no-load"), QStringLiteral("run"), pluginFile},
     QStringLiteral("--no-load is for inspect only; run does not take it")},
    {"runForTheHost",
     {QStringLiteral("--for-host"), QStringLiteral("run"), pluginFile},
     QStringLiteral("--for-host is for inspect only; run does not take it")},
    {"runWithAHostQt",
     {QStringLiteral("--host-qt"), QStringLiteral("5.9"), QStringLiteral("run"), pluginFile},
     QStringLiteral("--host-qt is for inspect only; run does not take it")},
    {"runWithJobs",
     {QStringLiteral("run"), pluginFile, QStringLiteral("--jobs"), QStringLiteral("2")},
     QStringLiteral("--jobs is for inspect only; run does not take it")},
};

class UsageErrors : public ::testing::TestWithParam<Usage> {};

TEST_P(UsageErrors, OneLineNamingWhatWasWrong)
{
    const Usage& usage = GetParam();
    const HostResult text = runHost(usage.arguments);
    ASSERT_TRUE(text.finished && !text.crashed);
    EXPECT_EQ(text.exitCode, 2);
    EXPECT_EQ(text.err.toStdString(), QStringLiteral("plugin-host: %1 (see plugin-host --help)\n")
                                          .arg(usage.error)
                                          .toStdString());
    EXPECT_EQ(text.out.toStdString(), std::string());

    const HostResult json = runHost(QStringList{QStringLiteral("--json")} + usage.arguments);
    ASSERT_TRUE(json.finished && !json.crashed);
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_EQ(json.err.toStdString(), text.err.toStdString());
    QJsonParseError error{};
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(json.out);
    const QJsonObject expected{
        {QStringLiteral("format"), 3},
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("id"), QStringLiteral("usage")},
                                              {QStringLiteral("reason"), usage.error}}}};
    EXPECT_EQ(QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString(),
              QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrors, ::testing::ValuesIn(usages),
                         [](const ::testing::TestParamInfo<Usage>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

TEST(CommandLine, VersionPrintsTheProjectsVersion)
{
    const HostResult result = runHost({QStringLiteral("--version")});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, QStringLiteral("plugin-host " TARN_VERSION "\n"));
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// A DISPLAY or WAYLAND_DISPLAY left over from a session that is gone: the
// help needs no display at all, and the commands fall back to offscreen.
TEST(CommandLine, AStaleDisplayIsNoDisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-gone"));
    const QStringList commands[] = {{QStringLiteral("--help")},
                                    {QStringLiteral("inspect"), pluginFile}};
    for (const QStringList& arguments : commands) {
        const HostResult result = runHost(arguments, environment);
        ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
        EXPECT_EQ(result.exitCode, 0) << qPrintable(arguments.join(QLatin1Char(' '))) << "\n"
                                      << qPrintable(result.err);
    }
}
#endif

} // namespace
