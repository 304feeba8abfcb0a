// Deployments of the plugin into a Kelvo host's folder, judged from their
// bytes alone (--no-load --host-dir) on any system, and the same without
// --no-load where this system cannot load them: the plugin's kit and
// TarnCfg's against the host Qt's, debug against release, where TarnCfg.dll
// lies and what it is, the host's Qt version and its kit's runtime, where
// the plugin lies. A kit or build the host cannot match is the verdict's
// first cause. The folders and plugins are built by each kit's
// own rules (clang and lld, MSVC's names and runtime, Qt Core's version
// resource), so the rules are tested where the Linux gate runs.

#include "BinaryFile.h"
#include "ElfBuilder.h"
#include "HostProcess.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace pluginhost;

namespace {

// Where TarnCfg.dll lies, and what it is: the plugin kit's, or, in the
// host's folder, a file Windows refuses as a bad image.
enum class TarnCfgPlace { HostFolder, BesidePlugin, LinuxLibrary, EmptyFile, Dll64Bit, Nowhere };

struct Deployment {
    const char* name;
    const char* pluginKit; // a folder of the kit fixtures
    const char* hostKit;   // its whole host folder: Qt Core, and MinGW's runtime with it
    TarnCfgPlace tarnCfg;
    int exitCode;                          // with --for-host
    QMap<QString, bool> rules;             // the rules this row is about
    QStringList fragments;                 // in the output, text and stderr
    const char* pluginsFolder = "plugins"; // where the plugin lies, in the host's folder
    QStringList options = {};              // given besides --host-dir
    const char* removed = nullptr;         // a DLL taken out of the host's folder
    // Where the row is about the verdict's cause: its id ("" where it
    // loads) and how its reason begins.
    const char* problem = nullptr;
    QString cause = QString();
    const char* tarnCfgKit = nullptr; // where not the plugin's
};

void PrintTo(const Deployment& deployment, std::ostream* os)
{
    *os << deployment.name;
}

QString kitFile(const char* kit, const QString& file)
{
    return QStringLiteral(KIT_FIXTURES_DIR "/%1/%2").arg(QLatin1String(kit), file);
}

const Deployment deployments[] = {
    {"msvc2015PluginInMsvc2015Host",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     0,
     {{"kit", true}, {"debug", true}, {"qt-version", true}, {"build", true}, {"location", true}},
     {QStringLiteral("Qt 5.6.3, MSVC 2015 or later, release build"),
      QStringLiteral("Qt from Qt5Core.dll's version resource"),
      QStringLiteral("(loaded by the host already)"), QStringLiteral("(the host's folder)"),
      QStringLiteral("not loaded (--no-load)"),
      // MSVC's runtime comes with its redistributable, not with the host.
      QStringLiteral("VCRUNTIME140.dll: MSVC 2015 or later's runtime, not in the host's folder: "
                     "installed with its redistributable")},
     "plugins",
     {},
     nullptr,
     "",
     QString()},
    {"mingwPluginInMsvc2015Host",
     "mingw-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", false}, {"debug", true}},
     {QStringLiteral("built with MinGW (imports libgcc_s_dw2-1.dll); the host's Qt is built with "
                     "MSVC 2015 or later (Qt5Core.dll imports VCRUNTIME140.dll)"),
      // MinGW's runtime is no MSVC host's to give.
      QStringLiteral("libgcc_s_dw2-1.dll: not found")},
     "plugins",
     {},
     nullptr,
     "wrong-kit",
     QStringLiteral("is built with MinGW")},
    // MSVC 2013 and 2015 lay out C++ alike: the kit rule warns of the second
    // runtime, and the host's folder lacks it.
    {"msvc2013PluginInMsvc2015Host",
     "msvc2013-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", true}},
     {QStringLiteral("warn kit         built with MSVC 2013 (imports MSVCR120.dll)"),
      QStringLiteral("MSVCR120.dll: not found")},
     "plugins",
     {},
     nullptr,
     "missing-dependency",
     QStringLiteral("needs a library that cannot be found: TarnCfgRemPlugin.dll -> MSVCR120.dll")},
    {"msvc2015PluginInMsvc2013Host",
     "msvc2015-release",
     "msvc2013-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", true}},
     {QStringLiteral("warn kit         built with MSVC 2015 or later"),
      QStringLiteral("the host's Qt is built with MSVC 2013")}},
    // MSVC 2013 with its runtime linked in (/MT): MSVC 2013's linker mark
    // and MSVC's names, no runtime DLL; its /MD twin passes too.
    {"msvc2013StaticPluginInMsvc2013Host",
     "msvc2013-static",
     "msvc2013-release",
     TarnCfgPlace::HostFolder,
     0,
     {{"kit", true}, {"debug", true}, {"imports", true}},
     {QStringLiteral("pass kit         built with MSVC 2013 (linked by MSVC 2013's linker (linker "
                     "version 12.0), its C++ names MSVC's; it imports no runtime, which is "
                     "linked in), as the host's Qt")}},
    {"msvc2013PluginInMsvc2013Host",
     "msvc2013-release",
     "msvc2013-release",
     TarnCfgPlace::HostFolder,
     0,
     {{"kit", true}, {"debug", true}},
     {QStringLiteral("pass kit         built with MSVC 2013 (imports MSVCR120.dll), as the host's "
                     "Qt")}},
    {"mingwPluginInMingwHost",
     "mingw-release",
     "mingw-release",
     TarnCfgPlace::HostFolder,
     0,
     {{"kit", true}, {"debug", true}},
     {QStringLiteral("Qt 5.6.2, MinGW, release build"), QStringLiteral("libstdc++-6.dll -> "),
      QStringLiteral("libwinpthread-1.dll -> ")}},
    // MinGW has no redistributable: what the host's folder lacks of its
    // runtime, no machine has, and the host's own program does not start.
    {"mingwHostWithoutLibstdcxx",
     "mingw-release",
     "mingw-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", true}},
     {QStringLiteral("libstdc++-6.dll: not found"),
      QStringLiteral("Verdict: NOT LOADABLE - needs a library that cannot be found: "
                     "TarnCfgRemPlugin.dll -> libstdc++-6.dll"),
      QStringLiteral("MinGW's runtime, the host's own, which no redistributable installs: the "
                     "host's folder must hold it")},
     "plugins",
     {},
     "libstdc++-6.dll"},
    {"mingwHostWithoutWinpthread",
     "mingw-release",
     "mingw-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", true}},
     {QStringLiteral("libgcc_s_dw2-1.dll -> libwinpthread-1.dll: not found"),
      QStringLiteral("TarnCfgRemPlugin.dll -> libgcc_s_dw2-1.dll -> libwinpthread-1.dll (Windows "
                     "looks in the host's folder")},
     "plugins",
     {},
     "libwinpthread-1.dll"},
    {"debugPluginInReleaseHost",
     "msvc2015-debug",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"debug", false}, {"build", false}, {"imports", false}},
     {QStringLiteral("imports Qt5Cored.dll, a debug build's; the host is a release build")},
     "plugins",
     {},
     nullptr,
     "wrong-build",
     QStringLiteral("is a debug build (its metadata says so), and Qt 5.6 on Windows loads no debug "
                    "plugin into a release program")},
    {"releasePluginInDebugHost",
     "msvc2015-release",
     "msvc2015-debug",
     TarnCfgPlace::HostFolder,
     1,
     {{"debug", false}, {"build", false}},
     {QStringLiteral("build from Qt5Cored.dll"), QStringLiteral("the host is a debug build")},
     "plugins",
     {},
     nullptr,
     "wrong-build",
     QStringLiteral("is a release build (its metadata says so)")},
    {"pluginNewerThanTheHostsQt",
     "msvc2015-release",
     "msvc2015-qt55",
     TarnCfgPlace::HostFolder,
     1,
     {{"qt-version", false}},
     {QStringLiteral("built with Qt 5.6.2; a Qt 5.5 loader refuses plugins built with a newer Qt"),
      QStringLiteral("the Kelvo host runs Qt 5.5.1")},
     "plugins",
     {},
     nullptr,
     "incompatible-qt",
     QStringLiteral("was built for Qt 5.6.2; the Kelvo host runs Qt 5.5.1")},
    {"tarnCfgBesideThePluginOnly",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::BesidePlugin,
     1,
     {{"kit", true}},
     {QStringLiteral("TarnCfgRemPlugin.dll -> TarnCfg.dll (Windows looks in the host's folder"),
      QStringLiteral("sits beside the plugin")},
     "plugins",
     {},
     nullptr,
     "missing-dependency",
     QStringLiteral("needs a library that cannot be found: TarnCfgRemPlugin.dll -> TarnCfg.dll")},
    // The host loads plugins from its plugins folder alone.
    {"pluginInTheHostsOwnFolder",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"location", false}, {"kit", true}},
     {QStringLiteral("FAIL location    lies in the host's own folder"),
      QStringLiteral("not ready for the Kelvo host (fails: location)")},
     "."},
    {"pluginBelowThePluginsFolder",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"location", false}},
     {QStringLiteral("below the host's plugins folder")},
     "plugins/sub"},
    {"pluginInAPluginsFolderNamedForTheHost",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     0,
     {{"location", true}},
     {QStringLiteral("pass location    lies in the host's plugins folder")},
     "extensions",
     {QStringLiteral("--plugins-dir"), QStringLiteral("extensions")}},
    // What Windows finds under TarnCfg.dll's name, and refuses as an image.
    {"tarnCfgALinuxLibrary",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::LinuxLibrary,
     1,
     {{"kit", true}},
     {QStringLiteral("Verdict: NOT LOADABLE - needs a library that Windows finds but refuses to "
                     "load (\"is not a valid Win32 application\"): TarnCfgRemPlugin.dll -> "
                     "TarnCfg.dll is "),
      QStringLiteral("not a DLL for 32-bit x86 Windows: a shared library for x86-64 (ELF)")}},
    {"tarnCfgAnEmptyFile",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::EmptyFile,
     1,
     {{"kit", true}},
     {QStringLiteral("not a DLL for 32-bit x86 Windows: an empty file")}},
    {"tarnCfgA64BitDll",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::Dll64Bit,
     1,
     {{"kit", true}},
     {QStringLiteral("not a DLL for 32-bit x86 Windows: a Windows DLL for x86-64 (PE32+)")}},
    {"withoutTarnCfg",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::Nowhere,
     1,
     {{"kit", true}, {"imports", true}},
     {QStringLiteral("TarnCfg.dll: not found")},
     "plugins",
     {},
     nullptr,
     "missing-dependency",
     QStringLiteral("needs a library that cannot be found: TarnCfgRemPlugin.dll -> TarnCfg.dll")},
    // The other kit's runtime is named as what follows from the kit, never
    // as a file to put in the host's folder.
    {"msvcPluginInMingwHost",
     "msvc2015-release",
     "mingw-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", false}},
     {QStringLiteral("so Windows finds no VCRUNTIME140.dll in the host's folder: another kit's "
                     "runtime")},
     "plugins",
     {},
     nullptr,
     "wrong-kit",
     QStringLiteral("is built with MSVC 2015 or later (imports VCRUNTIME140.dll); the host's Qt is "
                    "built with MinGW")},
    {"mingwTarnCfgInMsvc2015Host",
     "msvc2015-release",
     "msvc2015-release",
     TarnCfgPlace::HostFolder,
     1,
     {{"kit", true}, {"imports", true}},
     {QStringLiteral("which is built with MinGW (imports libgcc_s_dw2-1.dll); the host's Qt is "
                     "built with MSVC 2015 or later"),
      QStringLiteral("so Windows finds no libgcc_s_dw2-1.dll, libstdc++-6.dll in the host's "
                     "folder")},
     "plugins",
     {},
     nullptr,
     "wrong-kit",
     QStringLiteral("needs TarnCfgRemPlugin.dll -> TarnCfg.dll ("),
     "mingw-release"},
};

class Deployments : public ::testing::TestWithParam<Deployment> {
protected:
    // The host's folder with its Qt, a plugins folder in it, and TarnCfg.dll
    // where the row puts it.
    void deploy(const Deployment& row)
    {
        ASSERT_TRUE(root.isValid());
        host = root.path() + QStringLiteral("/host");
        const QString plugins =
            QDir::cleanPath(host + QLatin1Char('/') + QLatin1String(row.pluginsFolder));
        ASSERT_TRUE(QDir().mkpath(host + QStringLiteral("/plugins")) && QDir().mkpath(plugins));
        const QDir hostKit(kitFile(row.hostKit, QStringLiteral("host")));
        for (const QString& file : hostKit.entryList(QDir::Files)) {
            if (file != QLatin1String("TarnCfg.dll") && file != QLatin1String(row.removed)) {
                ASSERT_TRUE(QFile::copy(hostKit.filePath(file), host + QLatin1Char('/') + file));
            }
        }
        const QString tarnCfg = kitFile(row.tarnCfgKit ? row.tarnCfgKit : row.pluginKit,
                                        QStringLiteral("host/TarnCfg.dll"));
        const QString inHost = host + QStringLiteral("/TarnCfg.dll");
        switch (row.tarnCfg) {
        case TarnCfgPlace::HostFolder:
            ASSERT_TRUE(QFile::copy(tarnCfg, inHost));
            break;
        case TarnCfgPlace::BesidePlugin:
            ASSERT_TRUE(QFile::copy(tarnCfg, plugins + QStringLiteral("/TarnCfg.dll")));
            break;
        case TarnCfgPlace::LinuxLibrary: {
            ElfSpec elf;
            elf.needed = QStringList{QStringLiteral("libQt5Gui.so.5"), QStringLiteral("libc.so.6")};
            write(inHost, buildElf(elf).bytes);
            break;
        }
        case TarnCfgPlace::EmptyFile:
            write(inHost, QByteArray());
            break;
        case TarnCfgPlace::Dll64Bit: {
            PeSpec pe;
            pe.pe32Plus = true;
            pe.machine = pe::machineAmd64;
            pe.name = QStringLiteral("TarnCfg.dll");
            pe.exports = {{QStringLiteral("?InitLibarary@@YA_NXZ"), QString()}};
            write(inHost, buildPe(pe).bytes);
            break;
        }
        case TarnCfgPlace::Nowhere:
            break;
        }
        plugin = plugins + QStringLiteral("/TarnCfgRemPlugin.dll");
        ASSERT_TRUE(QFile::copy(
            kitFile(row.pluginKit, QStringLiteral("plugin/TarnCfgRemPlugin.dll")), plugin));
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir root;
    QString host;
    QString plugin;
};

TEST_P(Deployments, GetTheHostsVerdictWithoutLoading)
{
    const Deployment& row = GetParam();
    deploy(row);
    const QStringList options =
        QStringList{QStringLiteral("--no-load"), QStringLiteral("--for-host"),
                    QStringLiteral("--host-dir"), host} +
        row.options;

    const HostResult text = runHost(options + QStringList{QStringLiteral("inspect"), plugin});
    ASSERT_TRUE(text.finished && !text.crashed) << qPrintable(text.err);
    EXPECT_EQ(text.exitCode, row.exitCode) << qPrintable(text.out) << qPrintable(text.err);
    for (const QString& fragment : row.fragments) {
        EXPECT_TRUE((text.out + text.err).contains(fragment))
            << "no \"" << qPrintable(fragment) << "\" in\n"
            << qPrintable(text.out) << qPrintable(text.err);
    }

    const HostResult json =
        runHost(options + QStringList{QStringLiteral("--json"), QStringLiteral("inspect"), plugin});
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_FALSE(document.value(QStringLiteral("loaded")).toBool());
    const QJsonObject kelvoHost = document.value(QStringLiteral("kelvoHost")).toObject();
    EXPECT_EQ(kelvoHost.value(QStringLiteral("folder")).toString(), QDir(host).absolutePath());
    QMap<QString, bool> rules;
    for (const QJsonValue rule : kelvoHost.value(QStringLiteral("rules")).toArray()) {
        const QString id = rule.toObject().value(QStringLiteral("id")).toString();
        if (row.rules.contains(id))
            rules.insert(id, rule.toObject().value(QStringLiteral("passed")).toBool());
    }
    EXPECT_EQ(rules, row.rules) << qPrintable(json.out);
    const QJsonObject error = document.value(QStringLiteral("error")).toObject();
    if (row.problem) {
        EXPECT_EQ(error.value(QStringLiteral("id")).toString().toStdString(), row.problem);
        EXPECT_TRUE(error.value(QStringLiteral("reason")).toString().startsWith(row.cause))
            << qPrintable(json.out);
    }
    // Ready exactly where it loads and every rule passes.
    EXPECT_EQ(kelvoHost.value(QStringLiteral("ready")).toBool(), row.exitCode == 0)
        << qPrintable(json.out);
}

// Where this system cannot load a Windows DLL, inspect judges its bytes as
// --no-load does, says so, and gives the same verdict.
TEST_P(Deployments, GetTheSameVerdictWhereTheyCannotBeLoaded)
{
    const Deployment& row = GetParam();
    deploy(row);
    const QStringList options =
        QStringList{QStringLiteral("--for-host"), QStringLiteral("--host-dir"), host} + row.options;
    const auto errorOf = [](const HostResult& result) {
        const QJsonObject error = QJsonDocument::fromJson(result.out.toUtf8())
                                      .object()
                                      .value(QStringLiteral("error"))
                                      .toObject();
        return QJsonDocument(error).toJson(QJsonDocument::Compact).toStdString();
    };
    const QStringList json{QStringLiteral("--json"), QStringLiteral("inspect"), plugin};
    const HostResult bytes = runHost(QStringList{QStringLiteral("--no-load")} + options + json);
    const HostResult here = runHost(options + json);
    ASSERT_TRUE(here.finished && !here.crashed) << qPrintable(here.err);
    EXPECT_EQ(here.exitCode, row.exitCode) << qPrintable(here.out);
    EXPECT_EQ(errorOf(here), errorOf(bytes));

    const HostResult text = runHost(options + QStringList{QStringLiteral("inspect"), plugin});
    EXPECT_EQ(text.exitCode, row.exitCode) << qPrintable(text.out);
    EXPECT_TRUE(text.out.contains(
                    QLatin1String("Not loaded:   a 32-bit x86 Windows DLL cannot be loaded on ")) &&
                text.out.contains(QLatin1String("; judged from its bytes, as --no-load does")))
        << qPrintable(text.out);
    if (row.problem) {
        const QString verdict = *row.problem == 0
                                    ? QStringLiteral("Verdict: OK")
                                    : QStringLiteral("Verdict: NOT LOADABLE - ") + row.cause;
        EXPECT_TRUE(text.out.contains(verdict)) << qPrintable(text.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, Deployments, ::testing::ValuesIn(deployments),
                         [](const ::testing::TestParamInfo<Deployment>& info) {
                             return std::string(info.param.name);
                         });

// An MSVC 2013 plugin in an MSVC 2015 host whose folder ships MSVC 2013's
// runtime too: it can work, and is ready, warned of the second runtime.
TEST(Deployment, AnotherMsvcsPluginWithItsRuntimeShippedIsReadyWithAWarning)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString host = root.path();
    ASSERT_TRUE(QDir(host).mkpath(QStringLiteral("plugins")));
    ASSERT_TRUE(QFile::copy(kitFile("msvc2015-release", QStringLiteral("host/Qt5Core.dll")),
                            host + QStringLiteral("/Qt5Core.dll")));
    ASSERT_TRUE(QFile::copy(kitFile("msvc2013-release", QStringLiteral("host/TarnCfg.dll")),
                            host + QStringLiteral("/TarnCfg.dll")));
    const QString plugin = host + QStringLiteral("/plugins/TarnCfgRemPlugin.dll");
    ASSERT_TRUE(QFile::copy(
        kitFile("msvc2013-release", QStringLiteral("plugin/TarnCfgRemPlugin.dll")), plugin));
    // The runtime, exporting what the plugin and TarnCfg take of it.
    PeSpec runtime;
    runtime.name = QStringLiteral("MSVCR120.dll");
    QStringList names;
    for (const QString& file : {plugin, host + QStringLiteral("/TarnCfg.dll")}) {
        for (const PeImport& imported : readBinaryFile(file).pe.imports) {
            if (imported.dll.compare(runtime.name, Qt::CaseInsensitive) == 0)
                names << imported.functions;
        }
    }
    names.removeDuplicates();
    for (const QString& name : names)
        runtime.exports << PeExportSpec{name, QString()};
    QFile dll(host + QStringLiteral("/MSVCR120.dll"));
    ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
    dll.write(buildPe(runtime).bytes);
    dll.close();

    const HostResult result =
        runHost({QStringLiteral("--no-load"), QStringLiteral("--for-host"),
                 QStringLiteral("--host-dir"), host, QStringLiteral("inspect"), plugin});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
    EXPECT_TRUE(result.out.contains(QLatin1String("  warn kit ")) &&
                result.out.contains(QLatin1String("Verdict: OK")) &&
                result.out.contains(QLatin1String(", with a warning (kit)")))
        << qPrintable(result.out);
}

// A copied plugins folder: each of its DLLs judged, none of them run.
TEST(Deployment, AFolderOfWindowsPluginsIsJudgedFileByFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* kit : {"mingw-release", "msvc2015-release"}) {
        ASSERT_TRUE(QFile::copy(kitFile(kit, QStringLiteral("plugin/TarnCfgRemPlugin.dll")),
                                root.path() + QStringLiteral("/%1.dll").arg(QLatin1String(kit))));
    }
    // Without --no-load too, where this system loads no Windows DLL.
    for (const QStringList& load : {QStringList{QStringLiteral("--no-load")}, QStringList()}) {
        const HostResult result =
            runHost(load + QStringList{QStringLiteral("--host-dir"),
                                       kitFile("msvc2015-release", QStringLiteral("host")),
                                       QStringLiteral("inspect"), root.path()});
        ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
        EXPECT_EQ(result.exitCode, 1) << qPrintable(result.out);
        EXPECT_EQ(result.out.count(QLatin1String("Plugin:")), 2) << qPrintable(result.out);
        EXPECT_TRUE(result.out.contains(
            QLatin1String("Checked 2 files: 1 loadable, 1 not loadable, 0 skipped")))
            << qPrintable(result.out);
    }
}

// Without the host's folder, the plugin's own stands in, and the kit is
// named but not compared.
TEST(Deployment, WithoutTheHostsFolderThePluginsStandsIn)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir kit(kitFile("msvc2015-release", QStringLiteral("host")));
    for (const QString& file : kit.entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(kit.filePath(file), root.path() + QLatin1Char('/') + file));
    }
    const QString plugin = root.path() + QStringLiteral("/TarnCfgRemPlugin.dll");
    ASSERT_TRUE(QFile::copy(
        kitFile("msvc2015-release", QStringLiteral("plugin/TarnCfgRemPlugin.dll")), plugin));
    const HostResult result = runHost({QStringLiteral("--no-load"), QStringLiteral("--for-host"),
                                       QStringLiteral("inspect"), plugin});
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
    EXPECT_TRUE(result.out.contains(QLatin1String(
        "built with MSVC 2015 or later (imports VCRUNTIME140.dll); not compared: the host's kit "
        "is known only from its folder (--host-dir)")))
        << qPrintable(result.out);
}

// The version resource is read from a tree of offsets like any other
// table: no flipped bit of a host's Qt Core makes the reader leave the
// file (the sanitizer build watches every read), and the intact file says
// its version.
TEST(Deployment, NoFlippedBitOfAHostsQtCoreReadsOutsideIt)
{
    QFile file(kitFile("msvc2015-release", QStringLiteral("host/Qt5Core.dll")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const auto read = [](const QByteArray& bytes) {
        return readBinaryBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                               QStringLiteral("Qt5Core.dll"));
    };
    EXPECT_EQ(read(original).pe.fileVersion, quint64(0x0005000600030000));
    int versionsKept = 0;
    for (int at = 0; at < original.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = original;
            flipped[at] = char(flipped.at(at) ^ (1 << bit));
            versionsKept += read(flipped).pe.fileVersion == quint64(0x0005000600030000) ? 1 : 0;
        }
    }
    // Most bits lie outside the tree and leave the version as it was.
    EXPECT_GT(versionsKept, original.size() * 8 / 2);
}

} // namespace
