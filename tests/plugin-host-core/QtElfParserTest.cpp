// Qt's own reading of an ELF file's headers, held to this process's Qt: each
// file of the table, written to disk, is refused by QPluginLoader with
// "is an invalid ELF object" or "is not an ELF object" exactly where
// readAsQtElfParser() refuses it, with the same words in the parentheses.

#include "QtElfParser.h"
#include "ElfBuilder.h"
#include "ThisProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPluginLoader>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace pluginhost;

namespace {

// One row of the table: a file to build, the change made to its bytes, and the reading expected of
// it. A row that changes nothing still has a function to call, an empty one.
struct Damage {
    // Also the last part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    int wordSize;
    std::function<void(QByteArray& bytes, const ElfLayout& layout)> apply;
    QtElfReading::Outcome outcome;
    const char* why; // Qt's words, where refused
};

// GoogleTest finds this by argument type and prints the row's name in messages, where it would
// otherwise dump the struct's bytes.
void PrintTo(const Damage& damage, std::ostream* os)
{
    *os << damage.name;
}

// The section headers after .shstrtab: .rodata, then .qtmetadata.
qint64 sectionHeader(const ElfLayout& layout, int index)
{
    // The record size comes from the layout, as a section header takes 64 bytes in a 64-bit file
    // and 40 in a 32-bit one.
    return layout.sectionHeaders + index * layout.records->sectionHeader.size;
}
constexpr int rodata = sectionShstrtab + 1;
constexpr int qtMetaData = sectionShstrtab + 2;

// The field is passed as a pointer to member, so that the file's own record layout supplies its
// offset and width.
void setSection(QByteArray& bytes, const ElfLayout& layout, int index,
                format::Field elf::SectionHeaderLayout::*field, quint64 value)
{
    patchField(bytes, sectionHeader(layout, index), layout.records->sectionHeader.*field, value);
}

void setHeader(QByteArray& bytes, const ElfLayout& layout, format::Field elf::HeaderLayout::*field,
               quint64 value)
{
    // The ELF header starts the file, hence the record offset of 0.
    patchField(bytes, 0, layout.records->header.*field, value);
}

// The first row is the control: without it, a reader that refused everything could pass the
// others.
const Damage damages[] = {
    {"intact", 64, [](QByteArray&, const ElfLayout&) {}, QtElfReading::MetaDataSection, ""},
    {"rodataOfNoBits", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         // Just the type changes; offset and size still describe real bytes. The same change to
         // .qtmetadata in the next row is not a refusal.
         setSection(bytes, layout, rodata, &elf::SectionHeaderLayout::type, elf::shtNobits);
     },
     QtElfReading::Corrupt, "empty .rodata. not a library."},
    // Passed over: no metadata, but no fault.
    {"qtMetaDataOfNoBits", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         setSection(bytes, layout, qtMetaData, &elf::SectionHeaderLayout::type, elf::shtNobits);
     },
     QtElfReading::NoQtSection, ""},
    {"qtMetaDataAtByteZero", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         setSection(bytes, layout, qtMetaData, &elf::SectionHeaderLayout::offset, 0);
     },
     QtElfReading::Corrupt, "missing section data. This is not a library."},
    {"anEmptyQtMetaData", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         setSection(bytes, layout, qtMetaData, &elf::SectionHeaderLayout::sectionSize, 0);
     },
     QtElfReading::Corrupt, "missing section data. This is not a library."},
    {"rodataPastTheEnd", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         // A size equal to the whole file's runs past the end from any start but 0: from offset
         // 100 in a file of 1000 bytes it would reach 1100.
         setSection(bytes, layout, rodata, &elf::SectionHeaderLayout::sectionSize,
                    quint64(bytes.size()));
     },
     QtElfReading::Corrupt, "missing section data. This is not a library."},
    {"anOddSectionHeaderSize", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         // Two bytes short of the 64 that a 64-bit section header takes.
         setHeader(bytes, layout, &elf::HeaderLayout::shentsize, 62);
     },
     QtElfReading::Corrupt, "unexpected e_shentsize"},
    // A file stripped of its section headers, which the system loader takes.
    {"noSectionHeaders", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         // Cleared together, so that the header consistently says there is no section table.
         setHeader(bytes, layout, &elf::HeaderLayout::shoff, 0);
         setHeader(bytes, layout, &elf::HeaderLayout::shnum, 0);
         setHeader(bytes, layout, &elf::HeaderLayout::shstrndx, 0);
     },
     QtElfReading::Corrupt, "shstrtab section header seems to be at 0"},
    {"theSectionNamesAtByteZero", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         // The expected words stop before the number that follows them, which works because they
         // are compared as a prefix.
         setSection(bytes, layout, sectionShstrtab, &elf::SectionHeaderLayout::offset, 0);
     },
     QtElfReading::Corrupt, "string table seems to be at "},
    {"aHeaderSizePastTheEnd", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         // The expected words say e_shsize although the field is ehsize. They follow Qt's message,
         // to which the test compares the full text.
         setHeader(bytes, layout, &elf::HeaderLayout::ehsize, 0xffff);
     },
     QtElfReading::Corrupt, "unexpected e_shsize"},
    {"aSectionNamePastTheEnd", 64,
     [](QByteArray& bytes, const ElfLayout& layout) {
         setSection(bytes, layout, rodata, &elf::SectionHeaderLayout::name, 0xfffff);
     },
     QtElfReading::Corrupt, "section name 5 of 7 behind end of file"},
    {"theOtherClass", 32, [](QByteArray&, const ElfLayout&) {}, QtElfReading::Corrupt,
     "wrong cpu architecture"},
    {"shorterThanAHeader", 64, [](QByteArray& bytes, const ElfLayout&) { bytes.truncate(63); },
     QtElfReading::NotElf, "file too small"},
};

class QtElfParserReading : public ::testing::TestWithParam<Damage> {};

TEST_P(QtElfParserReading, IsThisQtsOwn)
{
    // The outcomes depend on the word size of the running Qt: with a 32-bit one, the 64-bit rows
    // would be the wrong class.
    ASSERT_EQ(ownWordSize(), 64) << "the table is written for a 64-bit Qt";
    ElfSpec spec;
    spec.wordSize = GetParam().wordSize;
    spec.machine = GetParam().wordSize == 64 ? elf::emX86_64 : elf::em386;
    spec.readOnlyData = QByteArray(32, 'r');
    // A signature followed by zeros alone: enough for the section to be found, but no metadata to
    // read from it.
    spec.qtMetaData = QByteArray("QTMETADATA  qbjs") + QByteArray(32, '\0');
    // Built anew for each row, so one row's damage cannot reach another.
    BuiltElf built = buildElf(spec);
    GetParam().apply(built.bytes, built.layout);

    const QtElfReading reading = readAsQtElfParser(
        ByteSource(reinterpret_cast<const uchar*>(built.bytes.constData()), built.bytes.size()),
        ownWordSize());
    EXPECT_EQ(reading.outcome, GetParam().outcome);
    // An empty expectation demands an empty reason; any other is matched as a prefix.
    EXPECT_TRUE(*GetParam().why ? reading.why.startsWith(QLatin1String(GetParam().why))
                                : reading.why.isEmpty())
        << qPrintable(reading.why);
    if (reading.outcome == QtElfReading::MetaDataSection) {
        EXPECT_EQ(reading.offset, built.layout.qtMetaData);
        // The reading's size is one less than the section's: 16 + 32 = 48 bytes are written and 47
        // expected.
        EXPECT_EQ(reading.size, spec.qtMetaData.size() - 1);
    }

    // Declared before the file and the loader, so it is destroyed after them and removes the
    // directory even when an assertion returns early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("libdamaged.so"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(built.bytes);
    // Closing flushes buffered bytes to disk, so that the loader sees the complete file.
    file.close();
    QPluginLoader loader(path);
    // Empty for the intact file too, given its zeros. The call comes before errorString() because
    // it makes Qt read the file, without loading it as a library.
    EXPECT_TRUE(loader.metaData().isEmpty());
    const QString qtSays = loader.errorString();
    // Common to both of Qt's refusals. Qt may fail on an accepted file for another reason, which
    // does not count here.
    const bool qtRefusesTheElf = qtSays.contains(QLatin1String("ELF object"));
    EXPECT_EQ(qtRefusesTheElf, reading.refused()) << qPrintable(qtSays);
    if (reading.refused()) {
        // The whole sentence is compared, path included, so both sides must be given the same
        // path.
        EXPECT_EQ(qtSays.toStdString(), qtElfParserError(reading, path).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, QtElfParserReading, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
