// A Kelvo host's folder of real files, as an integrator lays one out: the
// Windows build's own Qt 5.6 DLLs and offscreen platform, MinGW's runtime,
// TarnCfg.dll, the host stand-in's program and the plugin in plugins/. Each
// row changes one thing: a DLL taken out (MinGW's runtime among them, which
// no redistributable puts anywhere else), TarnCfg.dll put elsewhere or
// replaced by a file Windows refuses as an image, the plugin moved out of
// the plugins folder, its metadata's Qt version. plugin-host judges the folder here from its bytes
// (--for-host --no-load --host-dir); the host stand-in, run from the folder
// under Wine with nothing else on its search path, shows what the host's own
// loader makes of it. Both must give the row's answer, naming its cause and
// no other.

#include "BinaryJson.h"
#include "ExpectedMetaData.h"
#include "HostProcess.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

const QString pluginFile = QStringLiteral("plugins/TarnCfgRemPlugin.dll");

bool copyFolder(const QString& from, const QString& to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The plugin as another build stamps it (Qt 5.15, debug): only one value
// of the metadata differs, which Qt's loader reads before it loads anything.
bool stampMetaData(const QString& path, const QString& key, const QJsonValue& value)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    const int marker = data.indexOf(metaDataMarker);
    if (marker < 0)
        return false;
    const int start = marker + int(metaDataMarkerSize);
    const int size = 8 + int(qFromLittleEndian<quint32>(
                             reinterpret_cast<const uchar*>(data.constData()) + start + 8));
    QJsonObject meta = pluginhost::fromBinaryJson(data.mid(start, size)).object();
    meta.insert(key, value);
    const QByteArray stamped = pluginhost::toBinaryJson(meta);
    if (stamped.size() != size)
        return false;
    data.replace(start, size, stamped);
    return file.seek(0) && file.write(data) == data.size();
}

// TarnCfg.dll replaced by `bytes`.
bool replaceTarnCfg(QDir& folder, const QByteArray& bytes)
{
    QFile file(folder.filePath(QStringLiteral("TarnCfg.dll")));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The plugin moved from plugins/ to `to`, in the host's folder.
bool movePlugin(QDir& folder, const QString& to)
{
    return folder.mkpath(QFileInfo(folder.filePath(to)).path()) && folder.rename(pluginFile, to);
}

struct Deployment {
    const char* name;
    std::function<bool(QDir&)> change;
    int exitCode;                // plugin-host's, with --for-host; the host's is 0 exactly then
    QStringList judged;          // in plugin-host's report
    QString missing;             // the one DLL plugin-host may call not found
    QString failingRule;         // the one host rule that may fail
    QStringList hostSays;        // in the host's output, Wine's loader messages included
    QString plugin = pluginFile; // where plugin-host is given it, in the host's folder
};

void PrintTo(const Deployment& deployment, std::ostream* os)
{
    *os << deployment.name;
}

bool asShipped(QDir&)
{
    return true;
}

const int qt5152 = 0x050f02;

const Deployment deployments[] = {
    {"asShipped",
     asShipped,
     0,
     {QStringLiteral("Verdict: OK"), QStringLiteral("ready for the Kelvo host (32-bit x86 "
                                                    "Windows, Qt 5.6.2, MinGW, release build)")},
     QString(),
     QString(),
     {QStringLiteral("TarnCfgRemPlugin.dll: loaded and cast; GetPluginID() = \"TarnCfgRem\"")}},
    {"withoutTarnCfg",
     [](QDir& folder) { return folder.remove(QStringLiteral("TarnCfg.dll")); },
     1,
     {QStringLiteral("TarnCfg.dll: not found"), QStringLiteral("Verdict: NOT LOADABLE")},
     QStringLiteral("TarnCfg.dll"),
     QString(),
     {QStringLiteral("TarnCfgRemPlugin.dll: not loaded"),
      QStringLiteral("Library TarnCfg.dll (which is needed by")}},
    {"withTarnCfgBesideThePluginOnly",
     [](QDir& folder) {
         return folder.rename(QStringLiteral("TarnCfg.dll"), QStringLiteral("plugins/TarnCfg.dll"));
     },
     1,
     {QStringLiteral("TarnCfg.dll: not found"), QStringLiteral("Verdict: NOT LOADABLE"),
      QStringLiteral("TarnCfg.dll sits beside the plugin, where Windows does not look")},
     QStringLiteral("TarnCfg.dll"),
     QString(),
     {QStringLiteral("TarnCfgRemPlugin.dll: not loaded"),
      QStringLiteral("Library TarnCfg.dll (which is needed by")}},
    // The host's program itself needs Qt Gui: it does not start.
    {"withoutQtGui",
     [](QDir& folder) { return folder.remove(QStringLiteral("Qt5Gui.dll")); },
     1,
     {QStringLiteral("Qt5Gui.dll: not found"), QStringLiteral("Verdict: NOT LOADABLE")},
     QStringLiteral("Qt5Gui.dll"),
     QString(),
     {QStringLiteral("Library Qt5Gui.dll (which is needed by")}},
    {"withAPluginBuiltWithQt515",
     [](QDir& folder) {
         return stampMetaData(folder.filePath(pluginFile), QStringLiteral("version"), qt5152);
     },
     1,
     {QStringLiteral("FAIL qt-version"), QStringLiteral("5.15.2"),
      QStringLiteral(
          "Verdict: NOT LOADABLE - was built for Qt 5.15.2; the Kelvo host runs Qt 5.6.2")},
     QString(),
     QStringLiteral("qt-version"),
     {QStringLiteral("uses incompatible Qt library. (5.15.2)")}},
    // Qt 5.6 on Windows refuses it before it loads anything.
    {"withADebugPlugin",
     [](QDir& folder) {
         return stampMetaData(folder.filePath(pluginFile), QStringLiteral("debug"), true);
     },
     1,
     {QStringLiteral("FAIL build"),
      QStringLiteral("Verdict: NOT LOADABLE - is a debug build (its metadata says so), and Qt 5.6 "
                     "on Windows loads no debug plugin into a release program")},
     QString(),
     QStringLiteral("build"),
     {QStringLiteral("uses incompatible Qt library. (Cannot mix debug and release libraries.)")}},
    // MinGW's runtime: the host's own Qt needs it too, and does not start.
    {"withoutLibstdcxx",
     [](QDir& folder) { return folder.remove(QStringLiteral("libstdc++-6.dll")); },
     1,
     {QStringLiteral("libstdc++-6.dll: not found"), QStringLiteral("Verdict: NOT LOADABLE"),
      QStringLiteral("MinGW's runtime, the host's own, which no redistributable installs")},
     QStringLiteral("libstdc++-6.dll"),
     QString(),
     {QStringLiteral("Library libstdc++-6.dll (which is needed by")}},
    {"withoutWinpthread",
     [](QDir& folder) { return folder.remove(QStringLiteral("libwinpthread-1.dll")); },
     1,
     {QStringLiteral("libgcc_s_dw2-1.dll -> libwinpthread-1.dll: not found"),
      QStringLiteral("Verdict: NOT LOADABLE")},
     QStringLiteral("libwinpthread-1.dll"),
     QString(),
     {QStringLiteral("Library libwinpthread-1.dll (which is needed by")}},
    // The host finds no plugin outside its plugins folder.
    {"withThePluginInTheHostsOwnFolder",
     [](QDir& folder) { return movePlugin(folder, QStringLiteral("TarnCfgRemPlugin.dll")); },
     1,
     {QStringLiteral("FAIL location    lies in the host's own folder"),
      QStringLiteral("not ready for the Kelvo host (fails: location)")},
     QString(),
     QStringLiteral("location"),
     {QStringLiteral("no plugin in")},
     QStringLiteral("TarnCfgRemPlugin.dll")},
    {"withThePluginBelowThePluginsFolder",
     [](QDir& folder) {
         return movePlugin(folder, QStringLiteral("plugins/sub/TarnCfgRemPlugin.dll"));
     },
     1,
     {QStringLiteral("FAIL location"), QStringLiteral("below the host's plugins folder")},
     QString(),
     QStringLiteral("location"),
     {QStringLiteral("no plugin in")},
     QStringLiteral("plugins/sub/TarnCfgRemPlugin.dll")},
    // Files Windows finds under TarnCfg.dll's name and refuses as images.
    {"withALinuxLibraryForTarnCfg",
     [](QDir& folder) {
         QFile linux(QStringLiteral(TARNCFG_FILE));
         return linux.open(QIODevice::ReadOnly) && replaceTarnCfg(folder, linux.readAll());
     },
     1,
     {QStringLiteral("not a DLL for 32-bit x86 Windows: a shared library for x86-64 (ELF)"),
      QStringLiteral("Verdict: NOT LOADABLE - needs a library that Windows finds but refuses to "
                     "load")},
     QString(),
     QString(),
     {QStringLiteral("Loading library TarnCfg.dll (which is needed by"),
      QStringLiteral("failed (error c000012f)")}},
    {"withAnEmptyTarnCfg",
     [](QDir& folder) { return replaceTarnCfg(folder, QByteArray()); },
     1,
     {QStringLiteral("not a DLL for 32-bit x86 Windows: an empty file")},
     QString(),
     QString(),
     {QStringLiteral("Loading library TarnCfg.dll (which is needed by"),
      QStringLiteral("failed (error c0000020)")}},
    {"withA64BitTarnCfg",
     [](QDir& folder) {
         PeSpec dll;
         dll.pe32Plus = true;
         dll.machine = pe::machineAmd64;
         dll.name = QStringLiteral("TarnCfg.dll");
         dll.exports = {{QStringLiteral("_Z12InitLibararyv"), QString()}};
         return replaceTarnCfg(folder, buildPe(dll).bytes);
     },
     1,
     {QStringLiteral("not a DLL for 32-bit x86 Windows: a Windows DLL for x86-64 (PE32+)")},
     QString(),
     QString(),
     {QStringLiteral("Loading library TarnCfg.dll (which is needed by"),
      QStringLiteral("failed (error c000035a)")}},
};

class RealHostFolder : public ::testing::TestWithParam<Deployment> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(copyFolder(QStringLiteral(HOST_FOLDER), dir.path()));
        QDir folder(dir.path());
        ASSERT_TRUE(GetParam().change(folder));
    }

    // From its bytes as asked (--no-load), or as they must be here, where
    // no Windows DLL loads.
    HostResult judge(bool noLoad = true) const
    {
        QStringList arguments{QStringLiteral("--for-host"), QStringLiteral("--host-dir"),
                              dir.path(), QStringLiteral("inspect"),
                              QDir(dir.path()).filePath(GetParam().plugin)};
        if (noLoad)
            arguments.prepend(QStringLiteral("--no-load"));
        return runHostProgram(QStringLiteral(PLUGIN_HOST_FILE), arguments);
    }

    // From the folder, as the host is started, with Wine's loader errors on
    // and no DLL folder on its search path.
    HostResult runHostUnderWine() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WINEPATH"));
        environment.remove(QStringLiteral("WINEQT_PLUGIN_PATH"));
        environment.insert(QStringLiteral("WINEPREFIX"), QStringLiteral(WINE_PREFIX));
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all,err+module"));
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        environment.insert(QStringLiteral("WINEQT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return runHostProgram(QStringLiteral(WINE_PROGRAM),
                              {QDir(dir.path()).filePath(QStringLiteral(HOST_PROGRAM))},
                              environment, dir.path());
    }

    QTemporaryDir dir;
};

TEST_P(RealHostFolder, PluginHostJudgesItAsTheHostsLoaderDoes)
{
    const Deployment& row = GetParam();
    const HostResult judged = judge();
    const QString report = judged.out + judged.err;
    ASSERT_TRUE(judged.finished && !judged.crashed) << qPrintable(report);
    EXPECT_EQ(judged.exitCode, row.exitCode) << qPrintable(report);
    for (const QString& fragment : row.judged)
        EXPECT_TRUE(report.contains(fragment)) << qPrintable(fragment) << "\n"
                                               << qPrintable(report);
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String(": not found"))) {
            EXPECT_TRUE(!row.missing.isEmpty() && line.contains(row.missing)) << qPrintable(line);
        }
        if (line.contains(QLatin1String("FAIL "))) {
            EXPECT_TRUE(!row.failingRule.isEmpty() && line.contains(row.failingRule))
                << qPrintable(line);
        }
    }

    const HostResult here = judge(false);
    EXPECT_EQ(here.exitCode, judged.exitCode) << qPrintable(here.out);
    EXPECT_EQ(here.err.toStdString(), judged.err.toStdString());
    EXPECT_TRUE(here.out.contains(QLatin1String("; judged from its bytes, as --no-load does")))
        << qPrintable(here.out);

    const HostResult host = runHostUnderWine();
    const QString said = host.out + host.err;
    ASSERT_TRUE(host.finished) << qPrintable(said);
    EXPECT_EQ(host.exitCode == 0, row.exitCode == 0) << host.exitCode << "\n" << qPrintable(said);
    for (const QString& fragment : row.hostSays)
        EXPECT_TRUE(said.contains(fragment)) << qPrintable(fragment) << "\n" << qPrintable(said);
}

INSTANTIATE_TEST_SUITE_P(Deployments, RealHostFolder, ::testing::ValuesIn(deployments),
                         [](const ::testing::TestParamInfo<Deployment>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
