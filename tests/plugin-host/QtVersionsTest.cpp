// A plugin built with one Qt, loaded by another: Qt's loader takes a plugin
// built with its own Qt or an older one and refuses one built with a newer
// Qt, which plugin-host names in the loader's own words. On every platform a
// copy of this build's plugin stamped one Qt minor newer; where a build of
// this project against a newer Qt is given, its real files both ways.

#include "HostProcess.h"
#include "PluginCopies.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

#if defined(QT_NO_DEBUG)
// Stands in the square brackets that end the loader message expected below, so it has to match the
// build type of the Qt doing the loading.
const QString buildName = QStringLiteral("release");
#else
const QString buildName = QStringLiteral("debug");
#endif

// QT_VERSION packs one byte each for major, minor and patch, so adding 0x100 raises only the
// minor: 0x050f02 (5.15.2) becomes 0x051002 (5.16.2).
const int newerMinor = QT_VERSION + 0x100;

// Unpacks that same layout: 0x051002 gives 5, then 0x10 as 16, then 2, so "5.16.2".
QString versionText(int version)
{
    return QStringLiteral("%1.%2.%3")
        .arg(version >> 16)
        .arg((version >> 8) & 0xff)
        .arg(version & 0xff);
}

struct Pairing {
    const char* name;
    QString pluginHost;
    // A function rather than a path, because the rows are built when the tests are registered,
    // before a test has the temporary folder that a patched copy is written to.
    std::function<QString(const QTemporaryDir&)> plugin;
    // Also decides the outcome: 0 expects the plugin to load, even a newer Qt's plugin in that
    // Qt's own host; any other value expects a refusal naming this version.
    int pluginQt; // 0: this build's
};

void PrintTo(const Pairing& pairing, std::ostream* os)
{
    *os << pairing.name;
}

QString thisBuildsPlugin(const QTemporaryDir&)
{
    return QStringLiteral(TARNCFGREMPLUGIN_FILE);
}

std::vector<Pairing> pairings()
{
    const QString thisHost = QStringLiteral(PLUGIN_HOST_FILE);
    std::vector<Pairing> rows{
        {"thisQtsPluginInThisQtsLoader", thisHost, thisBuildsPlugin, 0},
        {"newerMinorsPluginInThisQtsLoader", thisHost,
         [](const QTemporaryDir& dir) {
             return copyWithMetaData(dir, QStringLiteral("newer-minor-"), [](QJsonObject& meta) {
                 // One number replaces another under an existing key, so the re-encoded metadata
                 // keeps its length, which copyWithMetaData checks before patching it in place.
                 meta.insert(QStringLiteral("version"), newerMinor);
             });
         },
         newerMinor},
    };
#if defined(NEWER_QT_PLUGIN_HOST_FILE)
    const QString newerHost = QStringLiteral(NEWER_QT_PLUGIN_HOST_FILE);
    const auto newerPlugin = [](const QTemporaryDir&) {
        return QStringLiteral(NEWER_QT_PLUGIN_FILE);
    };
    // Read from the plugin's metadata, without loading it, as QT_VERSION here tells only this
    // build's Qt.
    const int newerQt = QPluginLoader(QStringLiteral(NEWER_QT_PLUGIN_FILE))
                            .metaData()
                            .value(QStringLiteral("version"))
                            .toInt();
    rows.push_back({"thisQtsPluginInNewerQtsLoader", newerHost, thisBuildsPlugin, 0});
    rows.push_back({"newerQtsPluginInThisQtsLoader", thisHost, newerPlugin, newerQt});
    rows.push_back({"newerQtsPluginInNewerQtsLoader", newerHost, newerPlugin, 0});
#endif
    return rows;
}

class QtVersions : public ::testing::TestWithParam<Pairing> {
protected:
    // Made anew for each test and removed with the fixture, so a copy lasts until the host has
    // finished with it.
    QTemporaryDir dir;
};

TEST_P(QtVersions, OwnOrOlderQtLoadsANewerOneIsRefusedInTheLoadersWords)
{
    const Pairing& pairing = GetParam();
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFileInfo(pairing.pluginHost).isFile())
        << qPrintable(pairing.pluginHost) << " is not built: build the newer Qt's preset first";
    const QString plugin = pairing.plugin(dir);
    ASSERT_TRUE(QFileInfo(plugin).isFile()) << qPrintable(plugin) << " is not built";

    const HostResult result = runHostProgram(
        pairing.pluginHost, {QStringLiteral("--json"), QStringLiteral("inspect"), plugin});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    const QJsonObject json = QJsonDocument::fromJson(result.out.toUtf8()).object();
    // Without an "error" object the chain yields an empty string, which is what a successful load
    // must give.
    const QString problem =
        json.value(QStringLiteral("error")).toObject().value(QStringLiteral("id")).toString();
    if (pairing.pluginQt == 0) {
        EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
        EXPECT_EQ(problem, QString()) << qPrintable(result.out);
        return;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(problem, QStringLiteral("incompatible-qt")) << qPrintable(result.out);
    // For 0x051002 in a debug build this ends in "(5.16.2) [debug]"; it is sought in stderr, while
    // the id above comes from the JSON on stdout.
    const QString loaderSays = QStringLiteral("uses incompatible Qt library. (%1) [%2]")
                                   .arg(versionText(pairing.pluginQt), buildName);
    EXPECT_TRUE(result.err.contains(loaderSays)) << qPrintable(result.err);
}

INSTANTIATE_TEST_SUITE_P(Pairings, QtVersions, ::testing::ValuesIn(pairings()),
                         [](const ::testing::TestParamInfo<Pairing>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
