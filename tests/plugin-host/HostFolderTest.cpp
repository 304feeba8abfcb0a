// --host-dir as an integrator meets it: a folder that cannot be read, a
// Qt version given twice, a folder without the host's Qt Core, and one
// whose Qt is another machine's are each said as what they are.

#include "BinaryJson.h"
#include "HostProcess.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

using namespace pluginhost;

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

class HostFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void place(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    HostResult inspect(const QStringList& options = {})
    {
        return runHost(QStringList{QStringLiteral("--json"), QStringLiteral("--no-load"),
                                   QStringLiteral("--host-dir"), dir.path()} +
                       options + QStringList{QStringLiteral("inspect"), pluginFile});
    }

    QTemporaryDir dir;
};

QJsonObject hostOf(const HostResult& result)
{
    return QJsonDocument::fromJson(result.out.toUtf8())
        .object()
        .value(QStringLiteral("kelvoHost"))
        .toObject();
}

QJsonObject ruleOf(const QJsonObject& host, const QString& id)
{
    for (const QJsonValue rule : host.value(QStringLiteral("rules")).toArray()) {
        if (rule.toObject().value(QStringLiteral("id")).toString() == id)
            return rule.toObject();
    }
    return QJsonObject();
}

// An empty file fails the host's rules for one cause, said once.
TEST_F(HostFolder, AnEmptyFileInItFailsTheHostsRulesOnce)
{
    place(QStringLiteral("empty.dll"), QByteArray());
    const HostResult result = runHost(
        {QStringLiteral("inspect"), QDir(dir.path()).filePath(QStringLiteral("empty.dll"))});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.out.count(QStringLiteral("  FAIL ")), 1) << qPrintable(result.out);
}

#if defined(Q_OS_UNIX)
// Judged as an empty host, it would call every DLL of the host missing.
TEST_F(HostFolder, ThatCannotBeReadIsAUsageErrorNamingIt)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QFile::setPermissions(dir.path(), QFileDevice::Permissions());
    const HostResult result = inspect();
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QLatin1String("cannot be read")) &&
                result.err.contains(QDir::toNativeSeparators(dir.path())))
        << qPrintable(result.err);
}
#endif

// The folder's Qt Core says which Qt the host runs: a second answer is
// refused, never quietly overruled.
TEST_F(HostFolder, BesideHostQtIsRefused)
{
    const HostResult result = inspect({QStringLiteral("--host-qt"), QStringLiteral("5.9")});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QLatin1String("--host-qt and --host-dir")))
        << qPrintable(result.err);
}

TEST_F(HostFolder, WithoutQtCoreSaysWhatItFellBackTo)
{
    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_TRUE(result.err.contains(QLatin1String("holds no Qt5Core.dll: judged as the default "
                                                  "host (32-bit x86 Windows, Qt 5.6")))
        << qPrintable(result.err);
}

// Given without its Qt Core, the folder still is the host's: what it lacks
// is said as the folder's, never as a folder not given.
TEST_F(HostFolder, WithoutQtCoreItsKitIsNotKnownFromIt)
{
    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed);
    const QJsonObject host = hostOf(result);
    EXPECT_EQ(host.value(QStringLiteral("kitFrom")).toString(),
              QStringLiteral("not known: no Qt5Core.dll in the host's folder"))
        << qPrintable(result.out);
    EXPECT_FALSE(result.out.contains(QLatin1String("without the host's folder")))
        << qPrintable(result.out);
}

// What --host-dir and --plugins-dir are given, and the one line that says
// what to give instead.
struct FolderUsage {
    const char* name;
    QStringList options; // {host}: the host's folder, which holds Qt5Core.dll and plugins/
    const char* message; // on stderr, {host} likewise
};

void PrintTo(const FolderUsage& row, std::ostream* os)
{
    *os << row.name;
}

const FolderUsage folderUsages[] = {
    // The plugins folder given for the host's own.
    {"hostDirNamingThePluginsFolder",
     {QStringLiteral("--host-dir"), QStringLiteral("{host}/plugins")},
     "--host-dir takes the host's installed folder, which holds its Qt5Core.dll: {host}/plugins "
     "holds none, the folder above it does; give --host-dir {host}"},
    {"pluginsDirWithoutHostDir",
     {QStringLiteral("--plugins-dir"), QStringLiteral("plugins")},
     "--plugins-dir names a folder of the host's, relative to its folder: give --host-dir too"},
    {"pluginsDirThatIsNoFolder",
     {QStringLiteral("--host-dir"), QStringLiteral("{host}"), QStringLiteral("--plugins-dir"),
      QStringLiteral("extensions")},
     "--plugins-dir takes a folder of the host's, relative to its folder: {host}/extensions is "
     "none"},
    {"pluginsDirEmpty",
     {QStringLiteral("--host-dir"), QStringLiteral("{host}"), QStringLiteral("--plugins-dir"),
      QString()},
     "--plugins-dir takes a folder of the host's"},
};

class FolderOptions : public HostFolder, public ::testing::WithParamInterface<FolderUsage> {};

TEST_P(FolderOptions, AreRefusedSayingWhatToGive)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plugins")));
    PeSpec qt;
    qt.name = QStringLiteral("Qt5Core.dll");
    place(QStringLiteral("Qt5Core.dll"), buildPe(qt).bytes);
    const QString host = QDir(dir.path()).absolutePath();
    QStringList arguments;
    for (const QString& option : GetParam().options)
        arguments << QString(option).replace(QLatin1String("{host}"), host);
    const HostResult result =
        runHost(arguments + QStringList{QStringLiteral("inspect"), pluginFile});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.out + result.err);
    const QString message =
        QString::fromLatin1(GetParam().message).replace(QLatin1String("{host}"), host);
    EXPECT_TRUE(QDir::fromNativeSeparators(result.err).contains(message)) << qPrintable(result.err);
}

INSTANTIATE_TEST_SUITE_P(Usage, FolderOptions, ::testing::ValuesIn(folderUsages),
                         [](const ::testing::TestParamInfo<FolderUsage>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(HostFolder, WhoseQtIs64BitIsNamedAsOne)
{
    PeSpec spec;
    spec.pe32Plus = true;
    spec.machine = pe::machineAmd64;
    spec.name = QStringLiteral("Qt5Core.dll");
    place(QStringLiteral("Qt5Core.dll"), buildPe(spec).bytes);

    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed);
    const QJsonObject host = hostOf(result);
    EXPECT_TRUE(host.value(QStringLiteral("profile"))
                    .toString()
                    .startsWith(QLatin1String("x86-64 Windows (64-bit, not the Kelvo host's")))
        << qPrintable(result.out);
    const QJsonObject platform = ruleOf(host, QStringLiteral("platform"));
    EXPECT_FALSE(platform.value(QStringLiteral("passed")).toBool());
    EXPECT_TRUE(platform.value(QStringLiteral("reason"))
                    .toString()
                    .contains(QLatin1String("holds a 64-bit Qt")))
        << qPrintable(result.out);
}

#if !defined(Q_OS_WIN)
// Off Windows, where the system's DLLs and the kits' runtimes are judged
// by name (on Windows the system folders answer for themselves).
//
// A host's folder of DLLs built in memory: Qt5Core.dll built with MSVC 2015
// (it imports VCRUNTIME140.dll, and MPR.DLL as every real Qt 5.6 Core
// does), and a plugin in plugins/ importing `imports`.
class DeployedFolder : public HostFolder {
protected:
    void SetUp() override
    {
        HostFolder::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("plugins")));
        PeSpec qt;
        qt.name = QStringLiteral("Qt5Core.dll");
        qt.imports = {
            {QStringLiteral("VCRUNTIME140.dll"), {QStringLiteral("memset")}, {}, false},
            {QStringLiteral("MPR.DLL"), {QStringLiteral("WNetGetConnectionW")}, {}, false}};
        qt.exports = {{QStringLiteral("qVersion"), QString()}};
        place(QStringLiteral("Qt5Core.dll"), buildPe(qt).bytes);
    }

    HostResult judge(const QList<PeImportSpec>& imports)
    {
        PeSpec plugin;
        plugin.name = QStringLiteral("plugin.dll");
        plugin.imports = imports;
        const QJsonObject meta{
            {QStringLiteral("IID"), QStringLiteral("com.Kelvo.IpluginInterfaceAPI/4.0")},
            {QStringLiteral("className"), QStringLiteral("Plugin")},
            {QStringLiteral("version"), 0x050602},
            {QStringLiteral("debug"), false},
            {QStringLiteral("MetaData"), QJsonObject()}};
        plugin.data = {QByteArrayLiteral("QTMETADATA  ") + toBinaryJson(meta)};
        place(QStringLiteral("plugins/plugin.dll"), buildPe(plugin).bytes);
        return runHost({QStringLiteral("--json"), QStringLiteral("--no-load"),
                        QStringLiteral("--host-dir"), dir.path(), QStringLiteral("inspect"),
                        QDir(dir.path()).filePath(QStringLiteral("plugins/plugin.dll"))});
    }
};

QJsonObject dependencyOf(const HostResult& result, const QString& name)
{
    const QJsonArray dependencies = QJsonDocument::fromJson(result.out.toUtf8())
                                        .object()
                                        .value(QStringLiteral("dependencies"))
                                        .toArray();
    for (const QJsonValue dependency : dependencies) {
        if (dependency.toObject().value(QStringLiteral("name")).toString() == name)
            return dependency.toObject();
    }
    return QJsonObject();
}

const PeImportSpec fromQtCore{
    QStringLiteral("Qt5Core.dll"), {QStringLiteral("qVersion")}, {}, false};

// Windows' own DLLs are the system's, named from Wine's set: MPR.DLL, which
// Qt Core imports, and COMCTL32 or IMM32 that a plugin may import. What the
// host loaded before any plugin is not gone into: it found all it needs.
TEST_F(DeployedFolder, WindowsOwnDllsAreTheSystems)
{
    const HostResult result =
        judge({fromQtCore,
               {QStringLiteral("COMCTL32.dll"), {QStringLiteral("InitCommonControls")}, {}, false},
               {QStringLiteral("IMM32.dll"), {QStringLiteral("ImmGetContext")}, {}, false}});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
    EXPECT_FALSE(result.out.contains(QLatin1String("MPR.DLL"))) << qPrintable(result.out);
    const QJsonObject comctl = dependencyOf(result, QStringLiteral("COMCTL32.dll"));
    EXPECT_TRUE(comctl.value(QStringLiteral("system")).toBool()) << qPrintable(result.out);
    EXPECT_TRUE(comctl.value(QStringLiteral("takenByName")).toBool()) << qPrintable(result.out);
    EXPECT_FALSE(comctl.contains(QStringLiteral("path"))) << qPrintable(result.out);
}

// What the host's folder holds, the host ships: the imports rule counts it.
TEST_F(DeployedFolder, TheImportsRuleCountsWhatTheFolderHolds)
{
    PeSpec widgets;
    widgets.name = QStringLiteral("Qt5Widgets.dll");
    widgets.exports = {{QStringLiteral("widgetsVersion"), QString()}};
    place(QStringLiteral("Qt5Widgets.dll"), buildPe(widgets).bytes);
    const HostResult result =
        judge({fromQtCore,
               {QStringLiteral("Qt5Widgets.dll"), {QStringLiteral("widgetsVersion")}, {}, false}});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    const QJsonObject imports = ruleOf(hostOf(result), QStringLiteral("imports"));
    EXPECT_TRUE(imports.value(QStringLiteral("passed")).toBool()) << qPrintable(result.out);
}

// A runtime in the host's folder is read as any other DLL there; one that
// is absent is taken by name only where it is the host kit's own.
TEST_F(DeployedFolder, TheHostsRuntimeIsReadWhereItLies)
{
    PeSpec runtime;
    runtime.name = QStringLiteral("VCRUNTIME140.dll");
    runtime.exports = {{QStringLiteral("memset"), QString()}};
    const PeImportSpec needsMemcpy{
        QStringLiteral("VCRUNTIME140.dll"), {QStringLiteral("memcpy")}, {}, false};

    const HostResult absent = judge({fromQtCore, needsMemcpy});
    EXPECT_EQ(absent.exitCode, 0) << qPrintable(absent.out) << qPrintable(absent.err);
    EXPECT_TRUE(
        dependencyOf(absent, QStringLiteral("VCRUNTIME140.dll"))
            .value(QStringLiteral("foundBy"))
            .toString()
            .contains(QLatin1String("MSVC 2015 or later's runtime, not in the host's folder")))
        << qPrintable(absent.out);

    place(QStringLiteral("VCRUNTIME140.dll"), buildPe(runtime).bytes);
    const HostResult lacking = judge({fromQtCore, needsMemcpy});
    EXPECT_EQ(lacking.exitCode, 1) << qPrintable(lacking.out);
    EXPECT_TRUE(lacking.err.contains(QLatin1String("memcpy from VCRUNTIME140.dll")))
        << qPrintable(lacking.err);

    // Another kit's runtime is nowhere in an MSVC 2015 host.
    const HostResult otherKit = judge(
        {fromQtCore, {QStringLiteral("MSVCR120.dll"), {QStringLiteral("memcpy")}, {}, false}});
    EXPECT_EQ(otherKit.exitCode, 1) << qPrintable(otherKit.out);
    EXPECT_TRUE(otherKit.err.contains(QLatin1String("MSVCR120.dll")) &&
                otherKit.err.contains(QLatin1String("cannot be found")))
        << qPrintable(otherKit.err);
}
#endif

} // namespace
