// Where TarnCfg.dll must be for a host to load the plugin. Qt loads a plugin
// by its full path, and Windows then looks for the plugin's own DLLs beside
// the host's executable, in the system folders, the current folder and on
// PATH, never beside the plugin. A host with its plugins in a folder of
// their own is rebuilt here from copies.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DllSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("plugins")));
        host = copy(QStringLiteral(PLUGIN_HOST_FILE), root.path());
        plugin = copy(QStringLiteral(TARNCFGREMPLUGIN_FILE), pluginsDir());
    }

    QString pluginsDir() const { return QDir(root.path()).filePath(QStringLiteral("plugins")); }

    static QString copy(const QString& file, const QString& intoDir)
    {
        const QString target = QDir(intoDir).filePath(QFileInfo(file).fileName());
        EXPECT_TRUE(QFile::copy(file, target)) << qPrintable(target);
        return target;
    }

    // Run from the host's folder, which is also the current folder: as a
    // host started from its own shortcut.
    HostResult inspect() const
    {
        return runHostProgram(host, {QStringLiteral("inspect"), plugin},
                              QProcessEnvironment::systemEnvironment(), root.path());
    }

    QTemporaryDir root;
    QString host;
    QString plugin;
};

TEST_F(DllSearch, TarnCfgBesideThePluginOnlyIsNotFound)
{
    copy(QStringLiteral(TARNCFG_FILE), pluginsDir());

    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 1) << qPrintable(result.out);
    EXPECT_FALSE(result.out.contains(QLatin1String("Verdict: OK"))) << qPrintable(result.out);
    // Windows' own message names nothing; the tool names the DLL and the fix.
    EXPECT_TRUE(result.err.contains(QLatin1String("TarnCfgRemPlugin.dll -> TarnCfg.dll")))
        << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QLatin1String("sits beside the plugin")))
        << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QDir::toNativeSeparators(root.path())))
        << "names the executable's folder: " << qPrintable(result.err);
}

TEST_F(DllSearch, TarnCfgBesideTheHostExecutableIsFound)
{
    copy(QStringLiteral(TARNCFG_FILE), root.path());

    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
    EXPECT_TRUE(result.out.contains(QLatin1String("Verdict: OK"))) << qPrintable(result.out);
}

} // namespace
