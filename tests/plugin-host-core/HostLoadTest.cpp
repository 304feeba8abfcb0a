// Whether plugin-host's loading child stands in for a Kelvo host in its
// folder: only a host of plugin-host's own kit, Qt and build, and then with
// the folder's own DLLs loaded first, deepest first; otherwise it says why.

#include "HostLoad.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace pluginhost;

namespace {

// An absolute path of this system's, as plugin-host's host folders are.
const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Kelvo"));

HostProfile mingwHost()
{
    HostProfile host;
    host.folder = folder;
    host.kit = Kit::MinGW;
    host.qtVersion = 0x050602;
    host.qtVersionExact = true;
    return host;
}

const BuildFacts mingwSelf{Kit::MinGW, 0x050602, false};

Dependency found(const QString& name, const QString& path, bool loadedByHost = false)
{
    Dependency dependency;
    dependency.name = name;
    dependency.path = path;
    dependency.loadedByHost = loadedByHost;
    return dependency;
}

DependencyCheck pluginNeeds()
{
    DependencyCheck check;
    check.checked = true;
    check.libraries = {
        found(QStringLiteral("Qt5Core.dll"), folder + QStringLiteral("/Qt5Core.dll"), true),
        found(QStringLiteral("libgcc_s_dw2-1.dll"), folder + QStringLiteral("/libgcc_s_dw2-1.dll")),
        found(QStringLiteral("TarnCfg.dll"), folder + QStringLiteral("/TarnCfg.dll")),
        found(QStringLiteral("KERNEL32.dll"), QStringLiteral("KERNEL32.dll")),
        // TarnCfg's own helper, in the folder too: loaded before TarnCfg.
        found(QStringLiteral("TarnHelper.dll"), folder + QStringLiteral("/TarnHelper.dll")),
        // On the search path, not the host's folder: Windows finds it itself.
        found(QStringLiteral("Elsewhere.dll"),
              QDir(QDir::tempPath()).filePath(QStringLiteral("tools/Elsewhere.dll"))),
    };
    check.libraries[3].system = true;
    return check;
}

TEST(HostLoad, TheHostsOwnBuildIsStoodInForWithItsFoldersDllsFirst)
{
    const HostLoad plan = planHostLoad(mingwHost(), pluginNeeds(), mingwSelf);
    EXPECT_TRUE(plan.standsIn) << qPrintable(plan.whyNot);
    // Qt and the kit's runtime are the child's own already; the system's and
    // what lies outside the folder Windows finds as the host's would.
    EXPECT_EQ(plan.preload, (QStringList{folder + QStringLiteral("/TarnHelper.dll"),
                                         folder + QStringLiteral("/TarnCfg.dll")}));
}

struct Mismatch {
    const char* name;
    HostProfile host;
    const char* named; // in the reason: the host's side
};

void PrintTo(const Mismatch& mismatch, std::ostream* os)
{
    *os << mismatch.name;
}

std::vector<Mismatch> mismatches()
{
    HostProfile msvc = mingwHost();
    msvc.kit = Kit::Msvc2015;
    HostProfile newerPatch = mingwHost();
    newerPatch.qtVersion = 0x050603;
    HostProfile otherMinor = mingwHost();
    otherMinor.qtVersion = 0x050900;
    otherMinor.qtVersionExact = false;
    HostProfile debug = mingwHost();
    debug.debug = true;
    HostProfile unknown = mingwHost();
    unknown.kit = Kit::Unknown;
    return {{"anotherKit", msvc, "MSVC 2015 or later, Qt 5.6.2, release build"},
            {"anotherPatch", newerPatch, "MinGW, Qt 5.6.3, release build"},
            {"anotherMinor", otherMinor, "MinGW, Qt 5.9, release build"},
            {"aDebugHost", debug, "MinGW, Qt 5.6.2, debug build"},
            {"anUnknownKit", unknown, "an unknown kit, Qt 5.6.2, release build"}};
}

class HostLoadRefused : public ::testing::TestWithParam<Mismatch> {};

TEST_P(HostLoadRefused, SaysWhoseBuildIsWhose)
{
    const HostLoad plan = planHostLoad(GetParam().host, pluginNeeds(), mingwSelf);
    EXPECT_FALSE(plan.standsIn);
    EXPECT_TRUE(plan.preload.isEmpty());
    EXPECT_TRUE(plan.whyNot.contains(QLatin1String("plugin-host here is built with MinGW, Qt "
                                                   "5.6.2, release build")))
        << qPrintable(plan.whyNot);
    EXPECT_TRUE(plan.whyNot.contains(QLatin1String(GetParam().named))) << qPrintable(plan.whyNot);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostLoadRefused, ::testing::ValuesIn(mismatches()),
                         [](const ::testing::TestParamInfo<Mismatch>& info) {
                             return std::string(info.param.name);
                         });

// Where no host folder is given the child loads as it is.
TEST(HostLoad, WithoutAFolderTheChildLoadsAsItIs)
{
    const HostLoad plan = planLoad(HostSetup(), pluginNeeds());
    EXPECT_TRUE(plan.standsIn);
    EXPECT_TRUE(plan.preload.isEmpty());
}

} // namespace
