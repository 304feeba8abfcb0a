// Names looked up in an ELF file as ld.so looks them up: symbol by symbol
// where the file has no hash table; through the hash tables the linker
// writes, in each of its styles, where every name the file defines is found
// and what it only needs or does not hold is not, as ld.so (dlsym) finds
// them. Those libraries are built here by the compiler, and the system's own
// Qt Core is read too.

#include "BinaryFile.h"
#include "ByteWriter.h"
#include "ElfBuilder.h"
#include "ElfFormat.h"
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
// linked with `--hash-style=style`.
QString buildLibrary(const QTemporaryDir& dir, const QString& style)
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
    file.write("template <typename T> int& tarnCounter() { static int count = 0; return count; }\n"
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

// Where the GNU hash table of a 64-bit little-endian file lies, by its
// section headers; -1 where it has none.
qint64 gnuHashTableOf(const QByteArray& bytes)
{
    const elf::Layout& records = elf::layout(64);
    const auto field = [&](qint64 record, const format::Field& f) {
        return format::decode(reinterpret_cast<const uchar*>(bytes.constData()) + record, f, true);
    };
    const auto table = qint64(field(0, records.header.shoff));
    const auto count = qint64(field(0, records.header.shnum));
    for (qint64 i = 0; i < count; ++i) {
        const qint64 header = table + i * records.sectionHeader.size;
        if (field(header, records.sectionHeader.type) == elf::shtGnuHash)
            return qint64(field(header, records.sectionHeader.offset));
    }
    return -1;
}

// The Bloom filter's second shift moved past the 32-bit hash: ld.so takes
// the count modulo 32, so 32 or 64 more is the shift the linker wrote and
// dlsym finds every name (a shift in a 64-bit word would leave nothing of
// the hash, and pass only names whose filter word has bit 0).
class BloomShifts : public ::testing::TestWithParam<int> {};

TEST_P(BloomShifts, NamesAreFoundAsDlsymFindsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString built = buildLibrary(dir, QStringLiteral("gnu"));
    ASSERT_FALSE(built.isEmpty());
    QFile input(built);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    QByteArray bytes = input.readAll();
    const qint64 table = gnuHashTableOf(bytes);
    ASSERT_GE(table, 0);
    const auto shift = format::decode(reinterpret_cast<const uchar*>(bytes.constData()) + table,
                                      elf::gnuHash.bloomShift, true);
    patchField(bytes, table, elf::gnuHash.bloomShift, shift + quint64(GetParam()));
    const QString path = QDir(dir.path()).filePath(QStringLiteral("libshifted.so"));
    QFile output(path);
    ASSERT_TRUE(output.open(QIODevice::WriteOnly) && output.write(bytes) == bytes.size());
    output.close();

    const BinaryFile library = readBinaryFile(path);
    ASSERT_FALSE(library.problem) << qPrintable(formatProblemText(library.problem));
    void* const handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const QString& name : library.exports()) {
        EXPECT_NE(dlsym(handle, name.toUtf8().constData()), nullptr) << qPrintable(name);
        EXPECT_TRUE(library.exportsName(name)) << qPrintable(name);
    }
    dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(MovedBy, BloomShifts, ::testing::Values(32, 64),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "By" + std::to_string(info.param);
                         });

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
