// The Kelvo host's rules judged on files built in memory: the platform rule
// compares the machine and the image's word size as values, and the imports
// rule counts every Windows API set as the system's.

#include "HostRules.h"
#include "ApiSetImports.h"
#include "BinaryJson.h"
#include "ElfBuilder.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace pluginhost;

namespace {

HostRule ruleOf(const QByteArray& contents, const QString& id)
{
    const HostCheck check =
        checkForHost(contents, QStringLiteral("/plugins/fixture.dll"), HostProfile());
    for (const HostRule& rule : check.rules) {
        if (rule.id == id)
            return rule;
    }
    ADD_FAILURE() << "no rule " << qPrintable(id);
    return HostRule();
}

// Every rule of the table is judged, once, in the table's order, under its
// own id: the JSON lists them so.
TEST(HostRuleIds, EachRuleIsJudgedOnceUnderItsOwnId)
{
    const HostRuleKind everyRule[] = {
#define HOST_RULE(rule, id) HostRuleKind::rule,
#include "HostRuleIds.def"
#undef HOST_RULE
    };
    QStringList ids;
    for (const HostRuleKind rule : everyRule) {
        ids << hostRuleId(rule);
        EXPECT_FALSE(ids.last().isEmpty()) << "rule " << int(rule) << " has no id";
    }
    QStringList distinct = ids;
    EXPECT_EQ(distinct.removeDuplicates(), 0) << qPrintable(ids.join(QLatin1Char(' ')));
    // With the host's folder given, where the file lies is judged too.
    HostProfile inFolder;
    inFolder.folder = QStringLiteral("/host");
    inFolder.pluginsFolder = QStringLiteral("/host/plugins");
    QStringList judged;
    for (const HostRule& rule : checkForHost(buildElf(ElfSpec()).bytes,
                                             QStringLiteral("/host/plugins/fixture.so"), inFolder)
                                    .rules)
        judged << rule.id;
    EXPECT_EQ(judged, ids);
}

// Where the host's plugins folder lies, the host's folder alone says: without
// it, no rule claims to know.
TEST(HostRuleIds, WithoutTheHostsFolderWhereTheFileLiesIsNotJudged)
{
    for (const HostRule& rule : checkForHost(buildPe(PeSpec()).bytes,
                                             QStringLiteral("/anywhere/fixture.dll"), HostProfile())
                                    .rules)
        EXPECT_NE(rule.id, QLatin1String("location"));
}

// The host lists its plugins folder itself, as Qt's loader is given it.
struct Location {
    const char* name;
    const char* file;
    const char* pluginsDir; // relative to the host's folder /host
    bool passes;
    const char* reason; // {host}: /host in full, as this system makes it (its drive on Windows)
};

void PrintTo(const Location& row, std::ostream* os)
{
    *os << row.name;
}

const Location locations[] = {
    {"inThePluginsFolder", "/host/plugins/fixture.dll", "plugins", true,
     "lies in the host's plugins folder {host}/plugins"},
    {"inTheHostsOwnFolder", "/host/fixture.dll", "plugins", false,
     "lies in the host's own folder {host}; the host loads plugins from its plugins folder "
     "{host}/plugins alone"},
    {"belowThePluginsFolder", "/host/plugins/sub/fixture.dll", "plugins", false,
     "lies in {host}/plugins/sub, below the host's plugins folder"},
    {"inAnotherFolderOfTheHosts", "/host/bin/fixture.dll", "plugins", false,
     "lies in {host}/bin, not the host's plugins folder"},
    {"outsideTheHostsFolder", "/elsewhere/fixture.dll", "plugins", false,
     "/elsewhere, outside the host's folder {host}"},
    // A folder that merely begins with the plugins folder's name is another.
    {"besideThePluginsFolderUnderALongerName", "/host/plugins2/fixture.dll", "plugins", false,
     "lies in {host}/plugins2, not the host's plugins folder"},
    {"inAPluginsFolderNamedForTheHost", "/host/bin/plugins/fixture.dll", "bin/plugins", true,
     "lies in the host's plugins folder {host}/bin/plugins"},
    {"inTheDefaultFolderWhereAnotherIsNamed", "/host/plugins/fixture.dll", "bin/plugins", false,
     "the host loads plugins from its plugins folder {host}/bin/plugins alone"},
};

class LocationRule : public ::testing::TestWithParam<Location> {};

TEST_P(LocationRule, IsTheHostsPluginsFolderItself)
{
    const Location& row = GetParam();
    HostProfile profile;
    profile.folder = QStringLiteral("/host");
    profile.pluginsDir = QString::fromLatin1(row.pluginsDir);
    profile.pluginsFolder = QStringLiteral("/host/") + profile.pluginsDir;
    const HostCheck check =
        checkForHost(buildPe(PeSpec()).bytes, QString::fromLatin1(row.file), profile);
    ASSERT_EQ(check.rules.last().id, QLatin1String("location"));
    const HostRule& rule = check.rules.last();
    EXPECT_EQ(rule.passed, row.passes) << qPrintable(rule.reason);
    EXPECT_TRUE(rule.foldedInto.isEmpty());
    const QString reason = QString::fromLatin1(row.reason)
                               .replace(QLatin1String("{host}"),
                                        QFileInfo(QStringLiteral("/host")).absoluteFilePath());
    EXPECT_TRUE(QDir::fromNativeSeparators(rule.reason).contains(reason))
        << qPrintable(rule.reason);
    EXPECT_EQ(check.failedRules().contains(QStringLiteral("location")), !row.passes);
}

INSTANTIATE_TEST_SUITE_P(Files, LocationRule, ::testing::ValuesIn(locations),
                         [](const ::testing::TestParamInfo<Location>& info) {
                             return std::string(info.param.name);
                         });

struct Platform {
    const char* name;
    bool pe32Plus;
    quint16 machine;
    bool dll;
    bool passes;
    const char* reason;
};

void PrintTo(const Platform& row, std::ostream* os)
{
    *os << row.name;
}

const Platform platforms[] = {
    {"x86Dll", false, pe::machineI386, true, true, "a Windows DLL for 32-bit x86"},
    {"x86ExecutableIsNoPlugin", false, pe::machineI386, false, false,
     "a Windows executable for 32-bit x86"},
    {"x64Dll", true, pe::machineAmd64, true, false, "a Windows DLL for x86-64"},
    // Windows refuses an image whose optional header does not fit its machine.
    {"x86MachineInAPe32PlusImage", true, pe::machineI386, true, false, "64-bit (PE32+) image"},
};

class PlatformRule : public ::testing::TestWithParam<Platform> {};

TEST_P(PlatformRule, MachineAndWordSizeAsValues)
{
    PeSpec spec;
    spec.pe32Plus = GetParam().pe32Plus;
    spec.machine = GetParam().machine;
    spec.dll = GetParam().dll;
    const HostRule rule = ruleOf(buildPe(spec).bytes, QStringLiteral("platform"));
    EXPECT_EQ(rule.passed, GetParam().passes) << qPrintable(rule.reason);
    EXPECT_TRUE(rule.reason.contains(QLatin1String(GetParam().reason))) << qPrintable(rule.reason);
}

INSTANTIATE_TEST_SUITE_P(Images, PlatformRule, ::testing::ValuesIn(platforms),
                         [](const ::testing::TestParamInfo<Platform>& info) {
                             return std::string(info.param.name);
                         });

// A metadata block as moc writes it, saying which Qt built the plugin.
QByteArray metaDataBlock(int qtVersion)
{
    const QJsonObject meta{{QStringLiteral("IID"), QStringLiteral("TarnCfgRemPlugin")},
                           {QStringLiteral("className"), QStringLiteral("TarnCfgRemPlugin")},
                           {QStringLiteral("version"), qtVersion},
                           {QStringLiteral("debug"), false},
                           {QStringLiteral("MetaData"), QJsonObject()}};
    return QByteArrayLiteral("QTMETADATA  ") + toBinaryJson(meta);
}

const QByteArray hostsBlock = metaDataBlock(0x050602);
const QByteArray newerBlock = metaDataBlock(0x050f08);

struct Placement {
    const char* name;
    std::function<QByteArray()> build;
    bool passes;
    const char* reason;
};

void PrintTo(const Placement& row, std::ostream* os)
{
    *os << row.name;
}

QByteArray elfWith(const QByteArray& readOnlyData, const QByteArray& qtMetaData)
{
    ElfSpec spec;
    spec.readOnlyData = readOnlyData;
    spec.qtMetaData = qtMetaData;
    return buildElf(spec).bytes;
}

QByteArray peWith(const QList<QByteArray>& data)
{
    PeSpec spec;
    spec.data = data;
    return buildPe(spec).bytes;
}

// Qt's loader takes the block from Qt's section in an ELF file and the last
// block anywhere in any other file; a copy stored elsewhere as data is not
// what it reads.
const Placement placements[] = {
    {"elfSectionOverADecoyInReadOnlyData", [] { return elfWith(hostsBlock, newerBlock); }, false,
     "built with Qt 5.15.8"},
    {"elfSectionOverANewerDecoy", [] { return elfWith(newerBlock, hostsBlock); }, true,
     "built with Qt 5.6.2"},
    {"elfWithoutTheSectionHasNoMetaData", [] { return elfWith(hostsBlock, QByteArray()); }, false,
     "carries no Qt 5 plugin metadata"},
    {"peLastBlockOverAnEarlierDecoy",
     [] {
         return peWith({newerBlock, hostsBlock});
     },
     true, "built with Qt 5.6.2"},
    {"peLastBlockEvenWhenNewer",
     [] {
         return peWith({hostsBlock, newerBlock});
     },
     false, "built with Qt 5.15.8"},
};

class QtVersionRule : public ::testing::TestWithParam<Placement> {};

TEST_P(QtVersionRule, JudgesTheBlockQtsLoaderTakes)
{
    const HostRule rule = ruleOf(GetParam().build(), QStringLiteral("qt-version"));
    EXPECT_EQ(rule.passed, GetParam().passes) << qPrintable(rule.reason);
    EXPECT_TRUE(rule.reason.contains(QLatin1String(GetParam().reason))) << qPrintable(rule.reason);
}

INSTANTIATE_TEST_SUITE_P(Blocks, QtVersionRule, ::testing::ValuesIn(placements),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             return std::string(info.param.name);
                         });

TEST(PlatformRule, AnElfLibraryIsNoWindowsDll)
{
    ElfSpec spec;
    const HostRule rule = ruleOf(buildElf(spec).bytes, QStringLiteral("platform"));
    EXPECT_FALSE(rule.passed);
    EXPECT_TRUE(rule.reason.contains(QLatin1String("(ELF)"))) << qPrintable(rule.reason);
}

TEST(ImportsRule, ApiSetsOfEitherPrefixAreTheSystems)
{
    const HostRule rule = ruleOf(buildPe(importingApiSets()).bytes, QStringLiteral("imports"));
    EXPECT_TRUE(rule.passed) << qPrintable(rule.reason);
}

TEST(ImportsRule, DelayLoadedDllsAreJudgedAndListed)
{
    PeSpec spec;
    spec.imports = {{QStringLiteral("Qt5Core.dll"), {QStringLiteral("qVersion")}, {}, false},
                    {QStringLiteral("USER32.dll"), {QStringLiteral("MessageBoxW")}, {}, true},
                    {QStringLiteral("Qt5Network.dll"), {QStringLiteral("x")}, {}, true}};
    const HostRule rule = ruleOf(buildPe(spec).bytes, QStringLiteral("imports"));
    EXPECT_FALSE(rule.passed);
    EXPECT_TRUE(rule.reason.contains(
        QLatin1String("imports Qt5Network.dll (delay-loaded), which the host does not ship")))
        << qPrintable(rule.reason);

    spec.imports.removeLast();
    const HostRule shipped = ruleOf(buildPe(spec).bytes, QStringLiteral("imports"));
    EXPECT_TRUE(shipped.passed) << qPrintable(shipped.reason);
    EXPECT_TRUE(
        shipped.reason.contains(QLatin1String("imports Qt5Core.dll; delay-loads USER32.dll")))
        << qPrintable(shipped.reason);
}

// An MSVC 2015 host ships VCRUNTIME140.dll, not MSVC 2013's runtime nor
// MinGW's; a host whose kit is not known may ship any kit's.
TEST(ImportsRule, OnlyTheHostKitsRuntimeIsShipped)
{
    HostProfile msvc2015;
    msvc2015.kit = Kit::Msvc2015;
    for (const char* runtime : {"VCRUNTIME140.dll", "MSVCR120.dll", "libstdc++-6.dll"}) {
        PeSpec spec;
        spec.imports = {{QString::fromLatin1(runtime), {QStringLiteral("memcpy")}, {}, false}};
        const QByteArray dll = buildPe(spec).bytes;
        const bool hosts = qstrcmp(runtime, "VCRUNTIME140.dll") == 0;
        for (const HostRule& rule :
             checkForHost(dll, QStringLiteral("/plugins/fixture.dll"), msvc2015).rules) {
            if (rule.id == QLatin1String("imports")) {
                EXPECT_EQ(rule.passed, hosts) << runtime << ": " << qPrintable(rule.reason);
            }
        }
        EXPECT_TRUE(ruleOf(dll, QStringLiteral("imports")).passed) << runtime;
    }
}

TEST(ImportsRule, ADllTheHostDoesNotShipIsNamed)
{
    PeSpec spec;
    spec.imports = {{QStringLiteral("Qt5Core.dll"), {QStringLiteral("qVersion")}, {}, false},
                    {QStringLiteral("Qt5Network.dll"), {QStringLiteral("x")}, {}, false}};
    const HostRule rule = ruleOf(buildPe(spec).bytes, QStringLiteral("imports"));
    EXPECT_FALSE(rule.passed);
    EXPECT_TRUE(rule.reason.contains(QLatin1String("Qt5Network.dll, which the host does not ship")))
        << qPrintable(rule.reason);
}

} // namespace

namespace {

// The kit from all the evidence in the file, against an MSVC 2015 host:
// each runtime import, whichever comes first, and the C++ names' decoration.
struct KitEvidence {
    const char* name;
    QList<PeImportSpec> imports;
    QStringList exports;
    bool passes;
    const char* reason;
    // The linker's mark: GNU ld's 2.x and MSVC 2013's 12.0 name a kit.
    quint8 linkerMajor = 0;
    quint8 linkerMinor = 0;
};

void PrintTo(const KitEvidence& row, std::ostream* os)
{
    *os << row.name;
}

PeImportSpec importing(const char* dll, const char* function)
{
    return {QString::fromLatin1(dll), {QString::fromLatin1(function)}, {}, false};
}

const KitEvidence kitEvidence[] = {
    {"msvcRuntimeAndNames",
     {importing("VCRUNTIME140.dll", "memcpy")},
     {QStringLiteral("?instance@Plugin@@QAEPAXXZ")},
     true,
     "built with MSVC 2015 or later (imports VCRUNTIME140.dll), as the host's Qt"},
    {"universalCrtButGccNames",
     {importing("api-ms-win-crt-runtime-l1-1-0.dll", "_initterm")},
     {QStringLiteral("_ZN6Plugin8instanceEv")},
     false,
     "its kit cannot be told: it imports api-ms-win-crt-runtime-l1-1-0.dll, but its C++ names "
     "are GCC's"},
    {"twoKitsMingwFirst",
     {importing("libstdc++-6.dll", "_ZdlPv"), importing("VCRUNTIME140.dll", "memcpy")},
     {},
     false,
     "it imports the runtimes of two kits"},
    {"twoKitsMsvcFirst",
     {importing("VCRUNTIME140.dll", "memcpy"), importing("libstdc++-6.dll", "_ZdlPv")},
     {},
     false,
     "it imports the runtimes of two kits"},
    {"noEvidenceAtAll",
     {importing("KERNEL32.dll", "Sleep")},
     {},
     false,
     "a plugin whose kit cannot be told is not taken for the host's"},
    // The two lay out C++ alike: it can work, warned of its second runtime.
    {"msvc2013AgainstMsvc2015",
     {importing("MSVCR120.dll", "memcpy")},
     {},
     true,
     "their C++ names and virtual tables match, so it can work, but it brings a C and C++ "
     "runtime of its own"},
    // As Wine's own DLLs are: built by GCC against the universal runtime.
    {"gnuLdWithTheUniversalRuntime",
     {importing("ucrtbase.dll", "memcpy")},
     {},
     false,
     "its kit cannot be told: it imports ucrtbase.dll, MSVC 2015 or later's runtime, but was "
     "linked by GNU ld (linker version 2.40), MinGW's",
     2,
     40},
    {"gnuLdAlone",
     {importing("KERNEL32.dll", "Sleep")},
     {},
     false,
     "built with MinGW (linked by GNU ld (linker version 2.40)); the host's Qt is built with MSVC "
     "2015",
     2,
     40},
    {"msvc2013sLinkerWithMsvc2015sRuntime",
     {importing("VCRUNTIME140.dll", "memcpy")},
     {},
     false,
     "but was linked by MSVC 2013's linker (linker version 12.0), MSVC 2013's",
     12,
     0},
    // A runtime linked in statically (/MT): no runtime DLL, and a linker's
    // mark and C++ names that agree are the kit.
    {"msvc2013StaticRuntime",
     {importing("KERNEL32.dll", "Sleep")},
     {QStringLiteral("?instance@Plugin@@QAEPAXXZ")},
     true,
     "built with MSVC 2013 (linked by MSVC 2013's linker (linker version 12.0), its C++ names "
     "MSVC's; it imports no runtime, which is linked in)",
     12,
     0},
    {"gnuLdStaticRuntimeWithGccNames",
     {importing("KERNEL32.dll", "Sleep")},
     {QStringLiteral("_ZN6Plugin8instanceEv")},
     false,
     "built with MinGW (linked by GNU ld (linker version 2.40), its C++ names GCC's; it imports "
     "no runtime, which is linked in)",
     2,
     40},
    {"msvc2013sLinkerWithGccNames",
     {importing("KERNEL32.dll", "Sleep")},
     {QStringLiteral("_ZN6Plugin8instanceEv")},
     false,
     "its kit cannot be told: it was linked by MSVC 2013's linker (linker version 12.0), but its "
     "C++ names are GCC's",
     12,
     0},
    // MSVC 2015's linker and lld both write 14: no kit of its own.
    {"linkerVersion14NamesNoKit",
     {importing("VCRUNTIME140.dll", "memcpy")},
     {},
     true,
     "built with MSVC 2015 or later (imports VCRUNTIME140.dll), as the host's Qt",
     14,
     0},
};

class KitRule : public ::testing::TestWithParam<KitEvidence> {};

TEST_P(KitRule, FromAllTheEvidence)
{
    const KitEvidence& row = GetParam();
    PeSpec spec;
    spec.imports = row.imports;
    spec.linkerMajor = row.linkerMajor;
    spec.linkerMinor = row.linkerMinor;
    for (const QString& name : row.exports)
        spec.exports.append({name, QString()});
    HostProfile host;
    host.kit = Kit::Msvc2015;
    host.kitFrom = QStringLiteral("Qt5Core.dll imports VCRUNTIME140.dll");
    const HostCheck check =
        checkForHost(buildPe(spec).bytes, QStringLiteral("/plugins/fixture.dll"), host);
    for (const HostRule& rule : check.rules) {
        if (rule.id != QLatin1String("kit"))
            continue;
        EXPECT_EQ(rule.passed, row.passes) << qPrintable(rule.reason);
        EXPECT_TRUE(rule.reason.contains(QLatin1String(row.reason))) << qPrintable(rule.reason);
        // A warning only where another kit passes: a runtime of its own.
        const bool ownKit = rule.reason.contains(QLatin1String("as the host's Qt"));
        EXPECT_EQ(rule.warning, row.passes && !ownKit) << qPrintable(rule.reason);
        return;
    }
    ADD_FAILURE() << "no kit rule";
}

INSTANTIATE_TEST_SUITE_P(Files, KitRule, ::testing::ValuesIn(kitEvidence),
                         [](const ::testing::TestParamInfo<KitEvidence>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// A rule that fails only because another failed is said with it: a file
// that is no library has one cause, a Linux library one more of its own
// (its Qt), and neither has Windows imports to judge.
TEST(FoldedRules, ACauseIsSaidOnceWithWhatFollowsFromIt)
{
    struct Row {
        const char* name;
        QByteArray contents;
        QStringList failed;
        QStringList foldedIntoPlatform;
    };
    ElfSpec elf;
    elf.qtMetaData = metaDataBlock(0x050f08);
    const Row rows[] = {
        {"an empty file",
         QByteArray(),
         {QStringLiteral("platform")},
         {QStringLiteral("qt-version"), QStringLiteral("build"), QStringLiteral("imports"),
          QStringLiteral("kit"), QStringLiteral("debug")}},
        {"a Linux library",
         buildElf(elf).bytes,
         {QStringLiteral("platform"), QStringLiteral("qt-version")},
         {QStringLiteral("imports"), QStringLiteral("kit"), QStringLiteral("debug")}},
    };
    for (const Row& row : rows) {
        const HostCheck check =
            checkForHost(row.contents, QStringLiteral("/plugins/fixture"), HostProfile());
        EXPECT_EQ(check.failedRules(), row.failed) << row.name;
        EXPECT_EQ(check.foldedInto(QStringLiteral("platform")), row.foldedIntoPlatform) << row.name;
        EXPECT_FALSE(check.ready()) << row.name;
    }
}

} // namespace
