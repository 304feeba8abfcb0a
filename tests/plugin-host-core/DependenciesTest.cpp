// A plugin's libraries looked for as the system's loader looks: a library
// two entries name is listed once, where it is first named; on Windows an API
// set is the system's, and what cannot be checked by name is said to be so.

#include "Dependencies.h"
#include "ApiSetImports.h"
#include "BinaryFile.h"
#include "DllSearch.h"
#include "ElfBuilder.h"
#include "FileWords.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

using namespace pluginhost;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

#if defined(Q_OS_LINUX)
// ld.so loads a library that two DT_NEEDED entries name once; plugin-host
// lists it once, where it is first named, and reads past neither entry.
TEST(LibraryNamedTwice, IsListedOnceWhereFirstNamed)
{
    ElfSpec spec;
    spec.needed = QStringList{QStringLiteral("libc.so.6"), QStringLiteral("libm.so.6"),
                              QStringLiteral("libc.so.6"), QStringLiteral("libnowhere.so"),
                              QStringLiteral("libnowhere.so")};
    const BuiltElf elf = buildElf(spec);
    const BinaryFile file =
        readBinaryBytes(reinterpret_cast<const uchar*>(elf.bytes.constData()), elf.bytes.size(),
                        QDir::temp().filePath(QStringLiteral("libtwice.so")));
    ASSERT_FALSE(file.problem) << qPrintable(formatProblemText(file.problem));
    EXPECT_EQ(file.needed(), spec.needed);

    const DependencyCheck check =
        checkDependencies(QDir::temp().filePath(QStringLiteral("libtwice.so")), file);
    QStringList direct;
    for (const Dependency& library : check.libraries) {
        if (library.chain.size() == 2)
            direct << library.name;
    }
    EXPECT_EQ(direct, (QStringList{QStringLiteral("libc.so.6"), QStringLiteral("libm.so.6"),
                                   QStringLiteral("libnowhere.so")}));
    ASSERT_EQ(check.missing().size(), 1);
    EXPECT_EQ(check.missing().first().name, QStringLiteral("libnowhere.so"));
}

// A library built with libstdc++'s old string ABI, optimised, imports
// std::string's empty representation, which libstdc++ defines as a GNU
// unique symbol; ld.so binds it, and no name is missing.
TEST(OldStringAbi, ImportsLibstdcxxsUniqueNamesAsLdSoBindsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = QDir(dir.path()).filePath(QStringLiteral("oldabi.cpp"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#include <string>\n"
               "std::string tarnName(const char* text) { std::string s; s.assign(text); "
               "return s; }\n");
    file.close();
    const QString library = QDir(dir.path()).filePath(QStringLiteral("liboldabi.so"));
    QProcess compiler;
    compiler.start(QStringLiteral(TARN_CXX),
                   {QStringLiteral("-O2"), QStringLiteral("-D_GLIBCXX_USE_CXX11_ABI=0"),
                    QStringLiteral("-shared"), QStringLiteral("-fPIC"), QStringLiteral("-o"),
                    library, source});
    ASSERT_TRUE(compiler.waitForFinished(60000) && compiler.exitCode() == 0)
        << compiler.readAllStandardError().constData();
    const BinaryFile read = readBinaryFile(library);
    ASSERT_TRUE(
        read.undefinedSymbols().contains(QStringLiteral("_ZNSs4_Rep20_S_empty_rep_storageE")));

    const DependencyCheck check = checkDependencies(library, read);
    EXPECT_TRUE(check.missingSymbols.isEmpty())
        << qPrintable(check.missingSymbols.join(QLatin1Char(' ')));
    EXPECT_TRUE(check.lackingNames().isEmpty());
    // The loader's own verdict, binding every name now.
    void* const handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (handle)
        dlclose(handle);
}

// A library's tarn_answer as each row defines it: plainly, or at versions
// of its own through .symver (a hidden one, "@", and the default, "@@").
const char* const plainAnswer = "extern \"C\" int tarn_answer() { return 42; }\n"
                                "extern \"C\" int tarn_other() { return 1; }\n";
const char* const hiddenOldAndDefault = "extern \"C\" int tarn_answer_1() { return 1; }\n"
                                        "extern \"C\" int tarn_answer_2() { return 2; }\n"
                                        "__asm__(\".symver tarn_answer_1,tarn_answer@TARN_1\");\n"
                                        "__asm__(\".symver tarn_answer_2,tarn_answer@@TARN_2\");\n";
const char* const hiddenOldOnly = "extern \"C\" int tarn_answer_1() { return 1; }\n"
                                  "__asm__(\".symver tarn_answer_1,tarn_answer@TARN_1\");\n";
const char* const hiddenNewerOnly = "extern \"C\" int tarn_answer_2() { return 2; }\n"
                                    "__asm__(\".symver tarn_answer_2,tarn_answer@TARN_2\");\n";

// Version scripts: none, the name at TARN_1, the name moved to TARN_2, the
// name left out of a script that versions another (no version of its own),
// and the two versions with nothing in them.
const char* const noScript = "";
const char* const atOne = "TARN_1 { global: tarn_answer; local: *; };\n";
const char* const movedToTwo = "TARN_1 { local: *; };\nTARN_2 { global: tarn_answer; } TARN_1;\n";
const char* const leftOut = "TARN_1 { global: tarn_other; };\n";
const char* const twoEmpty = "TARN_1 { };\nTARN_2 { } TARN_1;\n";

// A plugin linked against one build of its library, deployed beside
// another: whether ld.so binds tarn_answer there.
struct VersionedBinding {
    const char* name;
    const char* builtSource;
    const char* builtScript;
    const char* deployedSource;
    const char* deployedScript;
    bool binds;
};

void PrintTo(const VersionedBinding& row, std::ostream* os)
{
    *os << row.name;
}

const VersionedBinding versionedBindings[] = {
    // The version still defined, but not the name at it.
    {"nameMovedToANewerVersion", plainAnswer, atOne, plainAnswer, movedToTwo, false},
    {"sameVersion", plainAnswer, atOne, plainAnswer, atOne, true},
    // An old binary binds the old, hidden definition.
    {"hiddenOldDefinition", plainAnswer, atOne, hiddenOldAndDefault, twoEmpty, true},
    // A definition of no version of its own answers any version's need.
    {"definitionOfNoVersion", plainAnswer, atOne, plainAnswer, leftOut, true},
    // A need of no version: the one default version binds, and so does the
    // oldest version even hidden, but not a newer hidden one.
    {"unversionedNeedTheDefault", plainAnswer, noScript, plainAnswer, movedToTwo, true},
    {"unversionedNeedTheOldestHidden", plainAnswer, noScript, hiddenOldOnly, twoEmpty, true},
    {"unversionedNeedANewerHidden", plainAnswer, noScript, hiddenNewerOnly, twoEmpty, false},
};

class VersionedBindings : public ::testing::TestWithParam<VersionedBinding> {};

bool compile(const QStringList& arguments)
{
    QProcess compiler;
    compiler.start(QStringLiteral(TARN_CXX), arguments);
    const bool built = compiler.waitForFinished(60000) && compiler.exitCode() == 0;
    if (!built)
        ADD_FAILURE() << compiler.readAllStandardError().constData();
    return built;
}

// libtarn-ROW.so built in `folder` from `source` with the version script.
bool buildTarnLibrary(const QString& folder, const QString& soname, const char* source,
                      const char* script)
{
    QFile code(QDir(folder).filePath(QStringLiteral("tarn.cpp")));
    if (!code.open(QIODevice::WriteOnly) || code.write(source) < 0)
        return false;
    code.close();
    QStringList arguments{QStringLiteral("-shared"),
                          QStringLiteral("-fPIC"),
                          QStringLiteral("-Wl,-soname,") + soname,
                          QStringLiteral("-o"),
                          QDir(folder).filePath(soname),
                          code.fileName()};
    if (*script) {
        QFile map(QDir(folder).filePath(QStringLiteral("tarn.map")));
        if (!map.open(QIODevice::WriteOnly) || map.write(script) < 0)
            return false;
        map.close();
        arguments << QStringLiteral("-Wl,--version-script=") + map.fileName();
    }
    return compile(arguments);
}

TEST_P(VersionedBindings, EachNameAtItsVersionAsLdSoBindsIt)
{
    const VersionedBinding& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString built = QDir(dir.path()).filePath(QStringLiteral("built"));
    const QString deployed = QDir(dir.path()).filePath(QStringLiteral("deployed"));
    ASSERT_TRUE(QDir().mkpath(built) && QDir().mkpath(deployed));
    // A name of its own per row: ld.so would take a loaded one by it.
    const QString library = QStringLiteral("tarn-%1").arg(QLatin1String(row.name));
    const QString soname = QStringLiteral("lib%1.so").arg(library);
    ASSERT_TRUE(buildTarnLibrary(built, soname, row.builtSource, row.builtScript));
    ASSERT_TRUE(buildTarnLibrary(deployed, soname, row.deployedSource, row.deployedScript));
    QFile code(QDir(built).filePath(QStringLiteral("plugin.cpp")));
    ASSERT_TRUE(code.open(QIODevice::WriteOnly));
    code.write("extern \"C\" int tarn_answer();\n"
               "extern \"C\" int tarn_use() { return tarn_answer(); }\n");
    code.close();
    const QString plugin = QDir(deployed).filePath(QStringLiteral("libplugin-%1.so").arg(row.name));
    ASSERT_TRUE(compile({QStringLiteral("-shared"), QStringLiteral("-fPIC"), QStringLiteral("-o"),
                         plugin, code.fileName(), QStringLiteral("-L") + built,
                         QStringLiteral("-l") + library, QStringLiteral("-Wl,-rpath,$ORIGIN")}));

    const DependencyCheck check = checkDependencies(plugin, readBinaryFile(plugin));
    ASSERT_TRUE(check.missing().isEmpty());
    EXPECT_TRUE(check.lackingVersions().isEmpty());
    EXPECT_EQ(check.missingSymbols.isEmpty(), row.binds)
        << qPrintable(check.missingSymbols.join(QLatin1Char(' ')));
    // The loader's own verdict, binding every name now.
    void* const handle = dlopen(QFile::encodeName(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(handle != nullptr, row.binds) << (handle ? "loaded" : dlerror());
    if (handle)
        dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(Deployments, VersionedBindings, ::testing::ValuesIn(versionedBindings),
                         [](const ::testing::TestParamInfo<VersionedBinding>& info) {
                             return std::string(info.param.name);
                         });
#endif

// A plugin's imports from TarnCfg.dll bound as Windows' loader binds them,
// in a host's folder read on any system: an ordinal against the export
// table's base and count, a name by its hint first and then by halves, a
// forwarder followed to the DLL it names.
struct PeBindingCase {
    const char* name;
    QStringList exports;     // TarnCfg.dll's, in the order of its name table
    QStringList forwardedTo; // beside each export: "DLL.Function", or empty
    quint32 ordinalBase;
    QStringList functions;   // imported by name
    QList<quint16> hints;    // beside each name
    QList<quint16> ordinals; // imported by ordinal
    QStringList missing;     // what the loader cannot bind
};

void PrintTo(const PeBindingCase& row, std::ostream* os)
{
    *os << row.name;
}

const QStringList three{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
// Out of order, as no linker writes it: a binary search for "alpha" goes
// right of "beta" and never finds it.
const QStringList unsorted{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mu"),
                           QStringLiteral("beta"), QStringLiteral("omega")};
const QStringList ownCode{QString(), QString(), QString()};

const PeBindingCase peBindings[] = {
    {"ordinalPastTheTable", three, ownCode, 1, {}, {}, {999}, {QStringLiteral("ordinal 999")}},
    {"ordinalsInTheTable", three, ownCode, 1, {}, {}, {1, 3}, {}},
    {"ordinalBelowTheBase", three, ownCode, 10, {}, {}, {5, 12}, {QStringLiteral("ordinal 5")}},
    {"hintNamesTheEntry", unsorted, {}, 1, {QStringLiteral("alpha")}, {1}, {}, {}},
    {"hintNamesAnotherEntry",
     unsorted,
     {},
     1,
     {QStringLiteral("alpha")},
     {3},
     {},
     {QStringLiteral("alpha")}},
    {"hintPastTheTable",
     unsorted,
     {},
     1,
     {QStringLiteral("alpha")},
     {99},
     {},
     {QStringLiteral("alpha")}},
    {"forwardedToAMissingDll",
     three,
     {QString(), QStringLiteral("TarnGone.Real"), QString()},
     1,
     {QStringLiteral("beta")},
     {1},
     {},
     {QStringLiteral("beta (forwarded to TarnGone.Real, and TarnGone.dll is not found)")}},
    {"forwardedToADllWithoutIt",
     three,
     {QString(), QStringLiteral("TarnOther.Absent"), QString()},
     1,
     {QStringLiteral("beta")},
     {1},
     {},
     {QStringLiteral("beta (forwarded to TarnOther.Absent, which TarnOther.dll does not export)")}},
    {"forwardedAndBound",
     three,
     {QString(), QStringLiteral("TarnOther.Real"), QString()},
     1,
     {QStringLiteral("beta")},
     {1},
     {2},
     {}},
    {"forwardedByOrdinal",
     three,
     {QStringLiteral("TarnOther.#1"), QStringLiteral("TarnOther.#5"), QString()},
     1,
     {QStringLiteral("alpha"), QStringLiteral("beta")},
     {0, 1},
     {},
     {QStringLiteral("beta (forwarded to TarnOther.#5, which TarnOther.dll does not export)")}},
};

class PeBindings : public ::testing::TestWithParam<PeBindingCase> {};

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST_P(PeBindings, AsWindowsLoaderBindsThem)
{
    const PeBindingCase& row = GetParam();
    QTemporaryDir host;
    ASSERT_TRUE(host.isValid());
    PeSpec tarnCfg;
    tarnCfg.name = QStringLiteral("TarnCfg.dll");
    tarnCfg.sortedNames = false;
    tarnCfg.ordinalBase = row.ordinalBase;
    for (int i = 0; i < row.exports.size(); ++i)
        tarnCfg.exports << PeExportSpec{row.exports.at(i), row.forwardedTo.value(i)};
    writeBytes(QDir(host.path()).filePath(tarnCfg.name), buildPe(tarnCfg).bytes);
    // Where the forwarders lead: its one export, Real, is ordinal 1.
    PeSpec other;
    other.name = QStringLiteral("TarnOther.dll");
    other.exports = {{QStringLiteral("Real"), QString()}};
    writeBytes(QDir(host.path()).filePath(other.name), buildPe(other).bytes);
    PeSpec plugin;
    plugin.imports = {{tarnCfg.name, row.functions, row.ordinals, false}};
    for (int i = 0; i < row.functions.size(); ++i)
        plugin.hints.insert(row.functions.at(i), row.hints.value(i));
    ASSERT_TRUE(QDir(host.path()).mkpath(QStringLiteral("plugins")));
    const QString path = QDir(host.path()).filePath(QStringLiteral("plugins/plugin.dll"));
    writeBytes(path, buildPe(plugin).bytes);

    const DllSearchOrder order = hostSearchOrder(host.path());
    const DependencyCheck check = checkDependencies(path, readBinaryFile(path), &order);
    ASSERT_EQ(check.libraries.size(), 1);
    const Dependency& library = check.libraries.first();
    ASSERT_FALSE(library.path.isEmpty()) << qPrintable(searchedText(library));
    EXPECT_EQ(library.missingNames, row.missing);
    EXPECT_TRUE(library.uncheckedNames.isEmpty())
        << qPrintable(library.uncheckedNames.join(QLatin1Char(' ')));
}

INSTANTIATE_TEST_SUITE_P(Imports, PeBindings, ::testing::ValuesIn(peBindings),
                         [](const ::testing::TestParamInfo<PeBindingCase>& info) {
                             return std::string(info.param.name);
                         });

#if defined(Q_OS_WIN)
// Windows' own search: an API set is the system's, found under its own
// name, and never opened as a file.
TEST(DllDependencies, ApiSetsOfEitherPrefixAreNeverMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("fixture.dll"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = buildPe(importingApiSets()).bytes;
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    const DependencyCheck check = checkDependencies(path, readBinaryFile(path));
    ASSERT_TRUE(check.checked);
    EXPECT_TRUE(check.missing().isEmpty()) << qPrintable(chainText(check.missing().first()));
    EXPECT_TRUE(check.lackingNames().isEmpty());
    int apiSets = 0;
    for (const Dependency& library : check.libraries) {
        if (library.name.contains(QLatin1String("-ms-"))) {
            EXPECT_TRUE(library.system) << qPrintable(library.name);
            ++apiSets;
        }
    }
    EXPECT_EQ(apiSets, 2);
}

// In this process's own search: ordinals past a DLL of two exports are
// missing, and a name it forwards to the system's DLL binds there.
TEST(DllDependencies, OrdinalsPastTheTableAreMissingAndForwardsToTheSystemBind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PeSpec target;
    target.name = QStringLiteral("tarnfixturetarget.dll");
    target.exports = {{QStringLiteral("Real"), QString()},
                      {QStringLiteral("Forwarded"), QStringLiteral("KERNEL32.Sleep")}};
    writeBytes(QDir(dir.path()).filePath(target.name), buildPe(target).bytes);
    PeSpec user;
    user.imports = {
        {target.name, {QStringLiteral("Real"), QStringLiteral("Forwarded")}, {3, 4}, false}};
    const QString path = QDir(dir.path()).filePath(QStringLiteral("user.dll"));
    writeBytes(path, buildPe(user).bytes);

    // Windows looks in the current folder, after its own.
    const QString folder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const DependencyCheck check = checkDependencies(path, readBinaryFile(path));
    QDir::setCurrent(folder);
    ASSERT_EQ(check.libraries.size(), 1);
    const Dependency& library = check.libraries.first();
    ASSERT_FALSE(library.path.isEmpty()) << qPrintable(searchedText(library));
    EXPECT_FALSE(library.system);
    EXPECT_EQ(library.missingNames,
              (QStringList{QStringLiteral("ordinal 3"), QStringLiteral("ordinal 4")}));
    EXPECT_TRUE(library.uncheckedNames.isEmpty());
}
#endif

// What Windows finds under a DLL's name must be a DLL it can map into the
// process, a PE image of the process's machine and word size; anything else
// it refuses as a bad image. Such a file is named for what it is: never
// searched for its own needs (an ELF library's are Linux's) nor for the
// names it lacks.
struct FoundFile {
    const char* name;
    std::function<QByteArray()> bytes;
    const char* notADll; // empty: a DLL the host can map
};

void PrintTo(const FoundFile& row, std::ostream* os)
{
    *os << row.name;
}

QByteArray tarnCfgDll(bool pe32Plus, quint16 machine)
{
    PeSpec spec;
    spec.name = QStringLiteral("TarnCfg.dll");
    spec.pe32Plus = pe32Plus;
    spec.machine = machine;
    spec.exports = {{QStringLiteral("InitRemLibarary"), QString()}};
    return buildPe(spec).bytes;
}

const FoundFile foundFiles[] = {
    {"aDllForTheHostsMachine", [] { return tarnCfgDll(false, pe::machineI386); }, ""},
    {"aLinuxLibrary",
     [] {
         ElfSpec spec;
         spec.needed = QStringList{QStringLiteral("libQt5Gui.so.5"), QStringLiteral("libc.so.6")};
         spec.exports = QStringList{QStringLiteral("InitRemLibarary")};
         return buildElf(spec).bytes;
     },
     "not a DLL for 32-bit x86 Windows: a shared library for x86-64 (ELF)"},
    {"anEmptyFile", [] { return QByteArray(); }, "not a DLL for 32-bit x86 Windows: an empty file"},
    {"noHeaderAtAll", [] { return QByteArrayLiteral("TarnCfg 1.0\n"); },
     "not a DLL for 32-bit x86 Windows: no ELF, PE or Mach-O header"},
    {"a64BitDll", [] { return tarnCfgDll(true, pe::machineAmd64); },
     "not a DLL for 32-bit x86 Windows: a Windows DLL for x86-64 (PE32+)"},
    {"x86MachineInAPe32PlusImage", [] { return tarnCfgDll(true, pe::machineI386); },
     "not a DLL for 32-bit x86 Windows: a Windows DLL for 32-bit x86 (PE32+)"},
    {"aTruncatedDll", [] { return tarnCfgDll(false, pe::machineI386).left(600); },
     "not a DLL for 32-bit x86 Windows: a damaged file (at byte 0x"},
};

class FoundUnderTheName : public ::testing::TestWithParam<FoundFile> {};

TEST_P(FoundUnderTheName, IsADllTheHostCanMapOrNamedForWhatItIs)
{
    const FoundFile& row = GetParam();
    QTemporaryDir host;
    ASSERT_TRUE(host.isValid());
    ASSERT_TRUE(QDir(host.path()).mkdir(QStringLiteral("plugins")));
    writeFile(QDir(host.path()).filePath(QStringLiteral("TarnCfg.dll")), row.bytes());
    PeSpec plugin;
    plugin.imports = {
        {QStringLiteral("TarnCfg.dll"), {QStringLiteral("InitRemLibarary")}, {}, false}};
    const QString path = QDir(host.path()).filePath(QStringLiteral("plugins/plugin.dll"));
    writeFile(path, buildPe(plugin).bytes);

    const DllSearchOrder order = hostSearchOrder(host.path());
    const DependencyCheck check = checkDependencies(path, readBinaryFile(path), &order);
    ASSERT_TRUE(check.checked);
    ASSERT_EQ(check.libraries.size(), 1) << qPrintable(chainText(check.libraries.last()));
    const Dependency& tarnCfg = check.libraries.first();
    EXPECT_FALSE(tarnCfg.path.isEmpty()) << qPrintable(searchedText(tarnCfg));
    EXPECT_TRUE(tarnCfg.missingNames.isEmpty())
        << qPrintable(tarnCfg.missingNames.join(QLatin1Char(' ')));
    EXPECT_EQ(tarnCfg.notADll.left(int(qstrlen(row.notADll))), QLatin1String(row.notADll))
        << qPrintable(tarnCfg.notADll);
    EXPECT_EQ(check.notDlls().size(), *row.notADll ? 1 : 0);
    EXPECT_TRUE(check.missing().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, FoundUnderTheName, ::testing::ValuesIn(foundFiles),
                         [](const ::testing::TestParamInfo<FoundFile>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
