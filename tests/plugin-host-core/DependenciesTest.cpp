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
#endif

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

// Imports by ordinal, and names the DLL forwards to another, are named as
// not checked instead of passing for checked.
TEST(DllDependencies, OrdinalsAndForwardedNamesAreNamedUnchecked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PeSpec target;
    target.name = QStringLiteral("tarnfixturetarget.dll");
    target.exports = {{QStringLiteral("Real"), QString()},
                      {QStringLiteral("Forwarded"), QStringLiteral("KERNEL32.Sleep")}};
    writeFile(QDir(dir.path()).filePath(target.name), buildPe(target).bytes);
    PeSpec user;
    user.imports = {
        {target.name, {QStringLiteral("Real"), QStringLiteral("Forwarded")}, {3, 4}, false}};
    const QString path = QDir(dir.path()).filePath(QStringLiteral("user.dll"));
    writeFile(path, buildPe(user).bytes);

    // Windows looks in the current folder, after its own.
    const QString folder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const DependencyCheck check = checkDependencies(path, readBinaryFile(path));
    QDir::setCurrent(folder);
    ASSERT_EQ(check.libraries.size(), 1);
    const Dependency& library = check.libraries.first();
    ASSERT_FALSE(library.path.isEmpty()) << qPrintable(searchedText(library));
    EXPECT_FALSE(library.system);
    EXPECT_TRUE(library.missingNames.isEmpty());
    EXPECT_EQ(library.uncheckedNames,
              (QStringList{QStringLiteral("Forwarded (forwarded to KERNEL32.Sleep)"),
                           QStringLiteral("2 by ordinal")}));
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
