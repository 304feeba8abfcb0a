// Where TarnCfg.dll must be for a host to load the plugin. Qt loads a plugin
// by its full path, and Windows then looks for the plugin's own DLLs beside
// the host's executable, in the system folders, the current folder and on
// PATH, never beside the plugin; names compare without case. A host with
// its plugins in a folder of their own is rebuilt here from copies, and
// each layout's verdict is held against Windows' own loader: plugin-host's
// loading child, run by hand, loads the plugin with no check before it.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

enum class Place { BesideExecutable, BesidePlugin, CurrentFolder, OnPath, Nowhere };

struct Layout {
    const char* name;
    Place place;
    const char* fileName; // what TarnCfg.dll is called there
    bool found;
};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

const Layout layouts[] = {
    {"besideExecutable", Place::BesideExecutable, "TarnCfg.dll", true},
    {"besideExecutableInCapitals", Place::BesideExecutable, "TARNCFG.DLL", true},
    {"besidePluginOnly", Place::BesidePlugin, "TarnCfg.dll", false},
    {"currentFolder", Place::CurrentFolder, "TarnCfg.dll", true},
    {"onPath", Place::OnPath, "TarnCfg.dll", true},
    {"nowhereSearched", Place::Nowhere, "TarnCfg.dll", false},
};

class DllSearch : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"host", "host/plugins", "work", "tools", "elsewhere"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
        host = copy(QStringLiteral(PLUGIN_HOST_FILE), folder("host"));
        child = copy(QStringLiteral(CHILD_PROGRAM_FILE), folder("host"));
        plugin = copy(QStringLiteral(TARNCFGREMPLUGIN_FILE), folder("host/plugins"));
    }

    QString folder(const char* name) const
    {
        return QDir(root.path()).filePath(QLatin1String(name));
    }

    static QString copy(const QString& file, const QString& intoDir,
                        const QString& name = QString())
    {
        const QString target =
            QDir(intoDir).filePath(name.isEmpty() ? QFileInfo(file).fileName() : name);
        EXPECT_TRUE(QFile::copy(file, target)) << qPrintable(target);
        return target;
    }

    QString placeTarnCfg(const Layout& layout) const
    {
        const QString name = QString::fromLatin1(layout.fileName);
        switch (layout.place) {
        case Place::BesideExecutable:
            return copy(QStringLiteral(TARNCFG_FILE), folder("host"), name);
        case Place::BesidePlugin:
            return copy(QStringLiteral(TARNCFG_FILE), folder("host/plugins"), name);
        case Place::CurrentFolder:
            return copy(QStringLiteral(TARNCFG_FILE), folder("work"), name);
        case Place::OnPath:
            return copy(QStringLiteral(TARNCFG_FILE), folder("tools"), name);
        case Place::Nowhere:
            return copy(QStringLiteral(TARNCFG_FILE), folder("elsewhere"), name);
        }
        return QString();
    }

    // Started from the folder "work", with "tools" on PATH.
    HostResult start(const QStringList& arguments) const { return start(host, arguments); }
    HostResult start(const QString& program, const QStringList& arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QDir::toNativeSeparators(folder("tools")) +
                                                       QDir::listSeparator() +
                                                       environment.value(QStringLiteral("PATH")));
        return runHostProgram(program, arguments, environment, folder("work"));
    }

    QTemporaryDir root;
    QString host;
    QString child;
    QString plugin;
};

TEST_P(DllSearch, TheVerdictIsWindowsOwn)
{
    const Layout& layout = GetParam();
    placeTarnCfg(layout);

    const HostResult verdict = start({QStringLiteral("inspect"), plugin});
    ASSERT_TRUE(verdict.finished && !verdict.crashed) << qPrintable(verdict.err);
    EXPECT_EQ(verdict.exitCode, layout.found ? 0 : 1)
        << qPrintable(verdict.out) << qPrintable(verdict.err);
    EXPECT_EQ(verdict.out.contains(QLatin1String("Verdict: OK")), layout.found)
        << qPrintable(verdict.out);
    if (!layout.found) {
        EXPECT_TRUE(verdict.err.contains(QLatin1String("TarnCfgRemPlugin.dll -> TarnCfg.dll")))
            << qPrintable(verdict.err);
    }

    // Windows' loader itself, from the same folder with the same PATH.
    const HostResult loader = start(
        child, {QStringLiteral("--child"), childBuildOf(child), QStringLiteral("inspect"), plugin});
    ASSERT_TRUE(loader.finished && !loader.crashed) << qPrintable(loader.err);
    EXPECT_EQ(loader.out.contains(QLatin1String("\"identity\"")), layout.found)
        << qPrintable(loader.out);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DllSearch, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// Windows' own message names nothing; the tool names the DLL and the fix.
TEST_F(DllSearch, TarnCfgBesideThePluginIsNamedWithTheFix)
{
    placeTarnCfg(layouts[2]);
    const HostResult result = start({QStringLiteral("inspect"), plugin});
    EXPECT_TRUE(result.err.contains(QLatin1String("sits beside the plugin")))
        << qPrintable(result.err);
    EXPECT_TRUE(result.err.contains(QDir::toNativeSeparators(folder("host"))))
        << "names the executable's folder: " << qPrintable(result.err);
}

// With the host's installed folder given, that folder decides, not the
// one plugin-host runs from: TarnCfg.dll beside plugin-host (as in the
// build) but not in the host's folder is missing, and the reason names
// the host's folder; put there, it is found by that rule.
TEST_F(DllSearch, TheHostsFolderDecidesNotPluginHosts)
{
    const QString hostDir = folder("elsewhere");
    const QStringList options{QStringLiteral("--host-dir"), hostDir, QStringLiteral("inspect"),
                              plugin};
    const HostResult missing = runHost(options);
    ASSERT_TRUE(missing.finished && !missing.crashed) << qPrintable(missing.err);
    EXPECT_EQ(missing.exitCode, 1) << qPrintable(missing.out);
    EXPECT_TRUE(missing.err.contains(QLatin1String("TarnCfgRemPlugin.dll -> TarnCfg.dll")))
        << qPrintable(missing.err);
    EXPECT_TRUE(missing.err.contains(QDir::toNativeSeparators(hostDir))) << qPrintable(missing.err);

    copy(QStringLiteral(TARNCFG_FILE), hostDir);
    const HostResult found = runHost(options);
    EXPECT_EQ(found.exitCode, 0) << qPrintable(found.out) << qPrintable(found.err);
    EXPECT_TRUE(found.out.contains(QLatin1String("(the host's folder)"))) << qPrintable(found.out);
}

} // namespace
