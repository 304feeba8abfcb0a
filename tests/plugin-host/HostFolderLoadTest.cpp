// On Windows the loading child stands in for the Kelvo host's process only
// where plugin-host is the host folder's own kit and Qt: then the plugin
// binds to the folder's DLLs (its TarnCfg answers, not the one beside
// plugin-host); otherwise the child would load it into plugin-host's Qt,
// and the verdict comes from the bytes, saying why.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HostFolderLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("plugins")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNCFGREMPLUGIN_FILE), plugin()));
    }

    QString at(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString plugin() const { return at(QStringLiteral("plugins/TarnCfgRemPlugin.dll")); }

    void copyIn(const QString& file, const QString& name)
    {
        ASSERT_TRUE(QFile::copy(file, at(name))) << qPrintable(file);
    }

    // The build's own Qt 5.6, which plugin-host runs with too.
    void placeTheBuildsQt()
    {
        copyIn(QStringLiteral(QT_CORE_FILE), QStringLiteral("Qt5Core.dll"));
        copyIn(QStringLiteral(QT_GUI_FILE), QStringLiteral("Qt5Gui.dll"));
        copyIn(QStringLiteral(QT_WIDGETS_FILE), QStringLiteral("Qt5Widgets.dll"));
    }

    HostResult host(const QString& command, const QStringList& options = {})
    {
        return runHost(options +
                       QStringList{QStringLiteral("--host-dir"), dir.path(), command, plugin()});
    }

    QTemporaryDir dir;
};

// plugin-host.exe sits beside a TarnCfg.dll of its own, which Windows would
// take first (the program's folder comes before the current one).
TEST_F(HostFolderLoad, ThePluginMeetsTheHostsTarnCfgNotTheOneBesidePluginHost)
{
    placeTheBuildsQt();
    copyIn(QStringLiteral(HOSTS_TARNCFG_FILE), QStringLiteral("TarnCfg.dll"));
    const QString hostsId = QStringLiteral("TarnCfgRem of the host's folder");

    const HostResult inspected = host(QStringLiteral("inspect"), {QStringLiteral("--json")});
    ASSERT_TRUE(inspected.finished && !inspected.crashed) << qPrintable(inspected.err);
    EXPECT_EQ(inspected.exitCode, 0) << qPrintable(inspected.out);
    const QJsonObject report = QJsonDocument::fromJson(inspected.out.toUtf8()).object();
    EXPECT_EQ(report.value(QStringLiteral("identity"))
                  .toObject()
                  .value(QStringLiteral("pluginId"))
                  .toString(),
              hostsId)
        << qPrintable(inspected.out);

    const HostResult ran = host(QStringLiteral("run"));
    EXPECT_EQ(ran.exitCode, 0) << qPrintable(ran.out + ran.err);
    EXPECT_TRUE(ran.out.contains(QStringLiteral("\"%1\"").arg(hostsId))) << qPrintable(ran.out);
}

// The build's own Qt Core, its version resource saying Qt 5.9: the bytes
// hold, but plugin-host's Qt 5.6.2 is not the host's.
TEST_F(HostFolderLoad, AnotherQtsHostIsJudgedFromTheBytesAndSaysWhy)
{
    placeTheBuildsQt();
    copyIn(QStringLiteral(TARNCFG_FILE), QStringLiteral("TarnCfg.dll"));
    QFile core(at(QStringLiteral("Qt5Core.dll")));
    ASSERT_TRUE(core.open(QIODevice::ReadWrite));
    QByteArray bytes = core.readAll();
    // VS_FIXEDFILEINFO: its signature, then the structure's version, then
    // the file version's high word pair (major, minor).
    const int info = bytes.indexOf(QByteArray("\xbd\x04\xef\xfe", 4));
    ASSERT_GT(info, 0);
    const char fiveNine[4] = {9, 0, 5, 0};
    bytes.replace(info + 8, 4, fiveNine, 4);
    ASSERT_TRUE(core.seek(0));
    ASSERT_EQ(core.write(bytes), bytes.size());
    core.close();

    const HostResult inspected = host(QStringLiteral("inspect"));
    const QString said = inspected.out + inspected.err;
    ASSERT_TRUE(inspected.finished && !inspected.crashed) << qPrintable(said);
    EXPECT_EQ(inspected.exitCode, 0) << qPrintable(said);
    EXPECT_TRUE(said.contains(QLatin1String("not loaded (plugin-host here is built with MinGW, "
                                            "Qt 5.6.2, release build and the host's folder holds "
                                            "MinGW, Qt 5.9.")))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QLatin1String("crashed")) || said.contains(QLatin1String("damaged")))
        << qPrintable(said);

    const HostResult ran = host(QStringLiteral("run"), {QStringLiteral("--json")});
    EXPECT_EQ(ran.exitCode, 1) << qPrintable(ran.out + ran.err);
    EXPECT_TRUE(ran.out.contains(QLatin1String("\"not-the-hosts-build\""))) << qPrintable(ran.out);
}

} // namespace
