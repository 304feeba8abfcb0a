// Names looked up in an ELF file as ld.so looks them up: symbol by symbol
// where the file has no hash table; through the hash tables the linker
// writes, in each of its styles, where every name the file defines is found
// and what it only needs or does not hold is not, as ld.so (dlsym) finds
// them. Those libraries are built here by the compiler, and the system's own
// Qt Core is read too.

#include "BinaryFile.h"
#include "ElfBuilder.h"
#include "FileWords.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

using namespace pluginhost;

namespace {

TEST(ElfNameLookup, WithoutAHashTableEverySymbolIsTried)
{
    ElfSpec spec;
    spec.exports = QStringList{QStringLiteral("qt_plugin_instance"), QStringLiteral("tarnAnswer")};
    spec.undefinedSymbols = QStringList{QStringLiteral("tarnElsewhere")};
    const QByteArray bytes = buildElf(spec).bytes;
    const BinaryFile file = readBinaryBytes(reinterpret_cast<const uchar*>(bytes.constData()),
                                            bytes.size(), QStringLiteral("/plugins/libfixture.so"));
    ASSERT_FALSE(file.problem) << qPrintable(formatProblemText(file.problem));
    EXPECT_TRUE(file.exportsName(QStringLiteral("tarnAnswer")));
    EXPECT_TRUE(file.exportsName(QStringLiteral("qt_plugin_instance")));
    // Held by the table, but as a name the file needs, not one it gives.
    EXPECT_FALSE(file.exportsName(QStringLiteral("tarnElsewhere")));
    // A name that only begins like one it has.
    EXPECT_FALSE(file.exportsName(QStringLiteral("tarnAns")));
    EXPECT_FALSE(file.exportsName(QStringLiteral("tarnAnswers")));
}

// The compiler and ld.so are this system's.
#if defined(Q_OS_LINUX)
constexpr int functionCount = 300;

QString functionName(int i)
{
    return QStringLiteral("tarnFunction%1").arg(i);
}

// A library of `functionCount` functions and one it needs from elsewhere,
// linked with `--hash-style=style`; `unique` adds a GNU unique symbol,
// which the library binds to through its own table when it loads.
QString buildLibrary(const QTemporaryDir& dir, const QString& style, bool unique = true)
{
    const QString source = QDir(dir.path()).filePath(QStringLiteral("hashed.cpp"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("extern \"C\" int tarnElsewhere();\n");
    for (int i = 0; i < functionCount; ++i)
        file.write(QStringLiteral("extern \"C\" int %1() { return tarnElsewhere() + %2; }\n")
                       .arg(functionName(i))
                       .arg(i)
                       .toUtf8());
    file.write("namespace tarn { int answer(int x) { return x + tarnElsewhere(); } }\n");
    // A template's static local, which GCC makes a GNU unique symbol: one
    // object for every library that has it.
    if (unique)
        file.write(
            "template <typename T> int& tarnCounter() { static int count = 0; return count; }\n"
            "template int& tarnCounter<int>();\n");
    file.close();
    QString library = QDir(dir.path()).filePath(QStringLiteral("libhashed-%1.so").arg(style));
    QProcess compiler;
    compiler.start(QStringLiteral(TARN_CXX), {QStringLiteral("-shared"), QStringLiteral("-fPIC"),
                                              QStringLiteral("-Wl,--hash-style=") + style,
                                              QStringLiteral("-o"), library, source});
    if (!compiler.waitForFinished(60000) || compiler.exitCode() != 0) {
        ADD_FAILURE() << compiler.readAllStandardError().constData();
        return QString();
    }
    return library;
}

// tarnCounter<int>'s `count`, bound as STB_GNU_UNIQUE.
const QString uniqueName = QStringLiteral("_ZZ11tarnCounterIiERivE5count");

class HashStyles : public ::testing::TestWithParam<const char*> {};

TEST_P(HashStyles, FindWhatTheFileDefinesAndNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = buildLibrary(dir, QString::fromLatin1(GetParam()));
    ASSERT_FALSE(path.isEmpty());
    const BinaryFile library = readBinaryFile(path);
    ASSERT_FALSE(library.problem) << qPrintable(formatProblemText(library.problem));
    const QStringList defined = library.exports();
    ASSERT_GE(defined.size(), functionCount + 1);
    EXPECT_TRUE(defined.contains(QStringLiteral("_ZN4tarn6answerEi")));
    EXPECT_TRUE(defined.contains(uniqueName)) << "no GNU unique symbol among the definitions";
    // The loader's own answer for each: dlsym finds a name the library
    // defines (its lazy binding leaves tarnElsewhere unresolved until called).
    void* const handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const QString& name : defined) {
        EXPECT_TRUE(library.exportsName(name)) << qPrintable(name);
        EXPECT_NE(dlsym(handle, name.toUtf8().constData()), nullptr) << qPrintable(name);
    }
    dlclose(handle);
    for (const QString& absent : {QStringLiteral("tarnElsewhere"), functionName(functionCount),
                                  QStringLiteral("tarnFunction"), QStringLiteral("tarnFunction1x"),
                                  QStringLiteral("_ZN4tarn6answerEv")})
        EXPECT_FALSE(library.exportsName(absent)) << qPrintable(absent);
}

INSTANTIATE_TEST_SUITE_P(LinkerStyles, HashStyles, ::testing::Values("gnu", "sysv", "both"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Where the file's hash table of `type` lies, from its section headers; -1
// where it has none.
qint64 hashOffset(const QByteArray& bytes, quint32 type)
{
    const auto* const data = reinterpret_cast<const uchar*>(bytes.constData());
    const elf::Form form(64, true);
    const elf::Header header = form.header(data);
    for (int i = 0; i < header.shnum; ++i) {
        const elf::SectionHeader section =
            form.sectionHeader(data + header.shoff + qint64(i) * header.shentsize);
        if (section.type == type)
            return qint64(section.offset);
    }
    return -1;
}

// One field of the GNU hash table's header, damaged as the row says.
struct HashDamage {
    const char* name;
    const format::Field* field;
    quint32 value;
    bool hidesNames; // ld.so itself misses names the library defines
};

void PrintTo(const HashDamage& row, std::ostream* os)
{
    *os << row.name;
}

const HashDamage hashDamage[] = {
    // ld.so takes symoffset as written: each bucket's chain is read from
    // the wrong place, and the names it passes by are not found.
    {"symoffsetBelowTheLinkers", &elf::gnuHash.symoffset, 1, true},
    {"symoffsetAboveTheLinkers", &elf::gnuHash.symoffset, 40, true},
    // A shift of a word's bits or more, which ld.so's native word takes.
    {"bloomShiftOfThirtyTwo", &elf::gnuHash.bloomShift, 32, false},
    {"bloomShiftOfForty", &elf::gnuHash.bloomShift, 40, false},
    {"bloomShiftPastSixtyFour", &elf::gnuHash.bloomShift, 70, false},
    // No buckets: ld.so finds nothing in the file.
    {"noBuckets", &elf::gnuHash.nbuckets, 0, true},
    // Fewer buckets than the linker wrote: the names hash to others.
    {"oneBucket", &elf::gnuHash.nbuckets, 1, true},
};

class DamagedGnuHash : public ::testing::TestWithParam<HashDamage> {};

// Each name the library defines is found, or not, as dlsym finds it in the
// same damaged file.
TEST_P(DamagedGnuHash, IsUsedAsLdSoUsesIt)
{
    const HashDamage& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nothing of its own bound at load, so that ld.so loads it whatever
    // its table hides.
    const QString built = buildLibrary(dir, QStringLiteral("gnu"), false);
    ASSERT_FALSE(built.isEmpty());
    QFile file(built);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const QStringList defined = readBinaryFile(built).exports();
    const qint64 table = hashOffset(bytes, elf::shtGnuHash);
    ASSERT_GE(table, 0);
    for (int i = 0; i < row.field->width; ++i)
        bytes[int(table + row.field->offset + i)] = char(row.value >> (8 * i));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("libdamaged.so"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    ASSERT_EQ(damaged.write(bytes), bytes.size());
    damaged.close();

    const BinaryFile library = readBinaryFile(path);
    ASSERT_FALSE(library.problem) << qPrintable(formatProblemText(library.problem));
    void* const handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    int found = 0;
    for (const QString& name : defined) {
        const bool bound = dlsym(handle, name.toUtf8().constData()) != nullptr;
        found += bound ? 1 : 0;
        EXPECT_EQ(library.exportsName(name), bound) << qPrintable(name);
    }
    dlclose(handle);
    if (row.hidesNames) {
        EXPECT_LT(found, defined.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, DamagedGnuHash, ::testing::ValuesIn(hashDamage),
                         [](const ::testing::TestParamInfo<HashDamage>& info) {
                             return std::string(info.param.name);
                         });

// A System V table of no buckets: ld.so looks for nothing in the file.
TEST(DamagedSysvHash, OfNoBucketsFindsNothingAsLdSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString built = buildLibrary(dir, QStringLiteral("sysv"), false);
    ASSERT_FALSE(built.isEmpty());
    QFile file(built);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const qint64 table = hashOffset(bytes, elf::shtHash);
    ASSERT_GE(table, 0);
    for (int i = 0; i < elf::sysvNbucket.width; ++i)
        bytes[int(table + elf::sysvNbucket.offset + i)] = 0;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("libempty.so"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    ASSERT_EQ(damaged.write(bytes), bytes.size());
    damaged.close();

    const BinaryFile library = readBinaryFile(path);
    ASSERT_FALSE(library.problem) << qPrintable(formatProblemText(library.problem));
    void* const handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const QString& name : {functionName(0), QStringLiteral("_ZN4tarn6answerEi")}) {
        EXPECT_EQ(dlsym(handle, name.toUtf8().constData()), nullptr) << qPrintable(name);
        EXPECT_FALSE(library.exportsName(name)) << qPrintable(name);
    }
    dlclose(handle);
}

// A real library of thousands of names, as the distribution's linker wrote it.
TEST(SystemLibrary, QtCoreFindsEveryNameItDefines)
{
    // The Qt Core this test runs with.
    Dl_info where;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&qVersion), &where), 0);
    const BinaryFile library =
        readBinaryFile(QFileInfo(QFile::decodeName(where.dli_fname)).canonicalFilePath());
    ASSERT_FALSE(library.problem) << qPrintable(formatProblemText(library.problem));
    const QStringList defined = library.exports();
    ASSERT_GT(defined.size(), 1000);
    int missed = 0;
    for (const QString& name : defined)
        missed += library.exportsName(name) ? 0 : 1;
    EXPECT_EQ(missed, 0);
    for (const QString& needed : library.undefinedSymbols())
        EXPECT_FALSE(library.exportsName(needed)) << qPrintable(needed);
}
#endif

} // namespace
