// A kit's runtime that is not in the host's folder, off Windows, where no
// system folder answers for it: taken by name where a redistributable
// installs it on the machine (MSVC's), missing where none does (MinGW's),
// and never the host's to give where it is another kit's or build's.

#include "DllSearch.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace pluginhost;

namespace {

#if !defined(Q_OS_WIN)
struct AbsentRuntime {
    const char* name;
    Kit hostKit;
    bool hostDebug;
    const char* dll;
    bool takenByName;
    const char* said; // foundBy where taken, missingBecause where missing
};

void PrintTo(const AbsentRuntime& row, std::ostream* os)
{
    *os << row.name;
}

const AbsentRuntime absentRuntimes[] = {
    {"msvc2015sOwn", Kit::Msvc2015, false, "VCRUNTIME140.dll", true,
     "MSVC 2015 or later's runtime, not in the host's folder: installed with its redistributable"},
    {"msvc2015sCxxRuntime", Kit::Msvc2015, false, "MSVCP140.dll", true,
     "installed with its redistributable"},
    {"msvc2013sOwn", Kit::Msvc2013, false, "MSVCR120.dll", true,
     "installed with its redistributable"},
    {"mingwsLibstdcxx", Kit::MinGW, false, "libstdc++-6.dll", false,
     "MinGW's runtime, the host's own, which no redistributable installs: the host's folder must "
     "hold it"},
    {"mingwsLibgcc", Kit::MinGW, false, "libgcc_s_dw2-1.dll", false,
     "which no redistributable installs"},
    {"mingwsWinpthread", Kit::MinGW, false, "libwinpthread-1.dll", false,
     "which no redistributable installs"},
    // Another kit's runtime is no copy the host lacks: it is not the host's.
    {"mingwsInAnMsvcHost", Kit::Msvc2015, false, "libstdc++-6.dll", false, ""},
    {"msvc2013sInAnMsvc2015Host", Kit::Msvc2015, false, "MSVCR120.dll", false, ""},
    {"aDebugRuntimeInAReleaseHost", Kit::Msvc2015, false, "VCRUNTIME140D.dll", false, ""},
    {"aDebugHostsOwn", Kit::Msvc2015, true, "ucrtbased.dll", true,
     "installed with its redistributable"},
    // Where the host's kit is not known, neither is what it ships.
    {"mingwsWhereTheKitIsNotKnown", Kit::Unknown, false, "libstdc++-6.dll", true,
     "taken by name, as the host's kit is not known"},
};

class AbsentRuntimeOfAHost : public ::testing::TestWithParam<AbsentRuntime> {};

TEST_P(AbsentRuntimeOfAHost, IsTakenByNameOnlyWhereARedistributableInstallsIt)
{
    const AbsentRuntime& row = GetParam();
    QTemporaryDir host;
    ASSERT_TRUE(host.isValid());
    DllSearchOrder order = hostSearchOrder(host.path());
    order.hostKit = row.hostKit;
    order.hostDebug = row.hostDebug;
    const DllLookup found = findDll(QString::fromLatin1(row.dll), order);
    EXPECT_EQ(found.takenByName, row.takenByName) << qPrintable(found.foundBy);
    EXPECT_EQ(found.path.isEmpty(), !row.takenByName) << qPrintable(found.path);
    const QString said = row.takenByName ? found.foundBy : found.missingBecause;
    if (*row.said == '\0') {
        EXPECT_TRUE(said.isEmpty()) << qPrintable(said);
    } else {
        EXPECT_TRUE(said.contains(QLatin1String(row.said))) << qPrintable(said);
    }
}

INSTANTIATE_TEST_SUITE_P(Kits, AbsentRuntimeOfAHost, ::testing::ValuesIn(absentRuntimes),
                         [](const ::testing::TestParamInfo<AbsentRuntime>& info) {
                             return std::string(info.param.name);
                         });
#endif

} // namespace
