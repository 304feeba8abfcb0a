// The ELF reader on files built in memory: what a well-formed file says
// comes back whole, in either word size and byte order; each kind of damage
// a loader would refuse is named; and no single flipped bit anywhere makes
// the reader read outside the bytes it was given.

#include "ElfFile.h"
#include "EachFlip.h"
#include "ElfBuilder.h"
#include "FileWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace pluginhost;

namespace {

ElfSpec librarySpec(int wordSize, bool littleEndian)
{
    ElfSpec spec;
    spec.wordSize = wordSize;
    spec.littleEndian = littleEndian;
    spec.machine = wordSize == 64 ? elf::emX86_64 : elf::em386;
    spec.needed = QStringList{QStringLiteral("libTarnCfg.so"), QStringLiteral("libQt5Core.so.5")};
    spec.soname = QStringLiteral("libTarnCfgRemPlugin.so");
    spec.runPath = QStringLiteral("$ORIGIN:/opt/kelvo/lib");
    spec.exports = QStringList{QStringLiteral("qt_plugin_instance"),
                               QStringLiteral("qt_plugin_query_metadata")};
    spec.undefinedSymbols =
        QStringList{QStringLiteral("ShowRemView"), QStringLiteral("CanRemClose")};
    return spec;
}

ElfFile readElf(const QByteArray& bytes)
{
    return readElfBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

struct ElfForm {
    const char* name;
    int wordSize;
    bool littleEndian;
};

void PrintTo(const ElfForm& form, std::ostream* os)
{
    *os << form.name;
}

const ElfForm elfForms[] = {
    {"elf64LittleEndian", 64, true},
    {"elf64BigEndian", 64, false},
    {"elf32LittleEndian", 32, true},
    {"elf32BigEndian", 32, false},
};

class ElfForms : public ::testing::TestWithParam<ElfForm> {};

TEST_P(ElfForms, ReadsBackWhatTheFileSays)
{
    const ElfSpec spec = librarySpec(GetParam().wordSize, GetParam().littleEndian);
    const ElfFile elf = readElf(buildElf(spec).bytes);

    ASSERT_FALSE(elf.problem) << qPrintable(formatProblemText(elf.problem));
    EXPECT_EQ(elf.wordSize, spec.wordSize);
    EXPECT_EQ(elf.machine, spec.machine);
    EXPECT_EQ(elf.type, int(elf::etDyn));
    EXPECT_EQ(elf.needed, spec.needed);
    EXPECT_EQ(elf.soname, spec.soname);
    EXPECT_EQ(elf.runPath,
              (QStringList{QStringLiteral("$ORIGIN"), QStringLiteral("/opt/kelvo/lib")}));
    EXPECT_EQ(elf.rPath, QStringList());
    EXPECT_EQ(elf.dynamicSymbols.definedNames(), spec.exports);
    EXPECT_EQ(elf.dynamicSymbols.undefinedNames(), spec.undefinedSymbols);
}

TEST_P(ElfForms, NoFlippedBitReadsOutsideTheFile)
{
    const QByteArray original =
        buildElf(librarySpec(GetParam().wordSize, GetParam().littleEndian)).bytes;
    EXPECT_GT(readEachFlip(original, [](const QByteArray& copy) { return readElf(copy).problem; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Forms, ElfForms, ::testing::ValuesIn(elfForms),
                         [](const ::testing::TestParamInfo<ElfForm>& info) {
                             return std::string(info.param.name);
                         });

// Qt's section is where its header says, and only where that lies inside
// the file: an SHT_NULL header, which no other check measures, may say more.
TEST(ElfQtSection, IsFoundOnlyInsideTheFile)
{
    ElfSpec spec = librarySpec(64, true);
    spec.qtMetaData = QByteArrayLiteral("QTMETADATA  qbjs");
    const BuiltElf built = buildElf(spec);
    const ElfFile elf = readElf(built.bytes);
    ASSERT_FALSE(elf.problem) << qPrintable(formatProblemText(elf.problem));
    EXPECT_EQ(elf.qtMetaDataOffset, built.layout.qtMetaData);
    EXPECT_EQ(elf.qtMetaDataSize, spec.qtMetaData.size());

    const elf::SectionHeaderLayout& header = built.layout.records->sectionHeader;
    const qint64 qtSection = built.layout.sectionHeaders + header.size * (sectionShstrtab + 1);
    QByteArray damaged = built.bytes;
    patchField(damaged, qtSection, header.type, elf::shtNull);
    patchField(damaged, qtSection, header.sectionSize, quint64(damaged.size()));
    const ElfFile past = readElf(damaged);
    ASSERT_FALSE(past.problem) << qPrintable(formatProblemText(past.problem));
    EXPECT_EQ(past.qtMetaDataOffset, -1);
}

// One kind of damage done to a well-formed file: the field it changes, by
// name, and the kind the reader must name for it, at that field's place.
struct ElfDamage {
    std::string name;
    int wordSize;
    // Damages the file; returns the offset the reader must name.
    std::function<qint64(QByteArray&, const ElfLayout&)> damage;
    FormatProblem::Kind kind;
    qint64 index; // the entry the sentence counts, or -1
};

void PrintTo(const ElfDamage& damage, std::ostream* os)
{
    *os << damage.name;
}

// Section header `index` of a built file.
qint64 sectionHeader(const ElfLayout& layout, int index)
{
    return layout.sectionHeaders + index * layout.records->sectionHeader.size;
}

using ElfDamageOf = std::function<qint64(QByteArray&, const ElfLayout&)>;

// Sets one field of the record `record` finds; the reader must name that
// field, where it lies.
ElfDamageOf setting(const std::function<qint64(const ElfLayout&)>& record, format::Field field,
                    quint64 value)
{
    return [record, field, value](QByteArray& bytes, const ElfLayout& layout) {
        const qint64 at = record(layout);
        patchField(bytes, at, field, value);
        return at + field.offset;
    };
}

// Where a built file's records lie.
qint64 fileHeader(const ElfLayout&)
{
    return 0;
}
qint64 firstSegment(const ElfLayout& layout)
{
    return layout.programHeaders;
}
qint64 strtabEntry(const ElfLayout& layout)
{
    return layout.dynamicStrtab;
}
qint64 strszEntry(const ElfLayout& layout) // written right after DT_STRTAB
{
    return layout.dynamicStrtab + layout.records->dynamic.size;
}
qint64 firstNeeded(const ElfLayout& layout)
{
    return layout.dynamic;
}
qint64 symbolsHeader(const ElfLayout& layout)
{
    return sectionHeader(layout, sectionDynsym);
}

std::vector<ElfDamage> elfDamages()
{
    std::vector<ElfDamage> rows;
    for (const int w : {32, 64}) {
        const std::string prefix = w == 64 ? "elf64" : "elf32";
        const elf::Layout& r = elf::layout(w);
        const auto row = [&rows, &prefix,
                          w](const char* name, FormatProblem::Kind kind, qint64 index,
                             std::function<qint64(QByteArray&, const ElfLayout&)> damage) {
            rows.push_back({prefix + name, w, std::move(damage), kind, index});
        };
        row("HeaderCutShort", FormatProblem::ElfHeaderCutShort, -1,
            [](QByteArray& bytes, const ElfLayout&) {
                bytes.truncate(40);
                return qint64(40);
            });
        row("UnknownClass", FormatProblem::ElfUnknownClass, -1,
            [](QByteArray& bytes, const ElfLayout&) {
                bytes[int(elf::identClass)] = 3;
                return elf::identClass;
            });
        row("UnknownByteOrder", FormatProblem::ElfUnknownClass, -1,
            [](QByteArray& bytes, const ElfLayout&) {
                bytes[int(elf::identData)] = 3;
                return elf::identData;
            });
        row("ProgramHeaderCountAtItsMaximum", FormatProblem::ProgramHeadersPastTheEnd, -1,
            setting(fileHeader, r.header.phnum, 0xffff));
        row("ProgramHeaderEntriesTooShort", FormatProblem::ProgramHeadersPastTheEnd, -1,
            setting(fileHeader, r.header.phentsize, 8));
        row("SegmentPastTheEnd", FormatProblem::SegmentPastTheEnd, 1,
            setting(firstSegment, r.programHeader.filesz, 0xfffffff0u));
        row("SegmentOffsetPastTheEnd", FormatProblem::SegmentPastTheEnd, 1,
            setting(firstSegment, r.programHeader.offset, 0xfffffff0u));
        row("SegmentMisaligned", FormatProblem::SegmentMisaligned, 1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const elf::ProgramHeaderLayout& p = layout.records->programHeader;
                patchField(bytes, layout.programHeaders, p.vaddr, 0x10);
                return layout.programHeaders + p.align.offset;
            });
        if (w == 64) {
            // Addresses near the top of the 64-bit range: no sum may overflow.
            row("LoneSegmentAtTheTopAndStringsBelowIt", FormatProblem::DynamicStringsOutside, -1,
                [](QByteArray& bytes, const ElfLayout& layout) {
                    const elf::ProgramHeaderLayout& p = layout.records->programHeader;
                    patchField(bytes, layout.programHeaders, p.vaddr, quint64(1) << 63);
                    patchField(bytes, layout.programHeaders, p.align, 0);
                    return layout.dynamicStrtab + layout.records->dynamic.value.offset;
                });
            row("SecondSegmentAfterOneEndingPastTheTop", FormatProblem::SegmentsOutOfOrder, -1,
                [](QByteArray& bytes, const ElfLayout& layout) {
                    const elf::ProgramHeaderLayout& p = layout.records->programHeader;
                    const qint64 second = layout.programHeaders + p.size;
                    patchField(bytes, layout.programHeaders, p.vaddr, 0xfffffffffffff000u);
                    patchField(bytes, layout.programHeaders, p.align, 0);
                    patchField(bytes, second, p.type, elf::ptLoad); // was PT_DYNAMIC
                    return second + p.vaddr.offset;
                });
        }
        row("StringTableOutsideEverySegment", FormatProblem::DynamicStringsOutside, -1,
            setting(strtabEntry, r.dynamic.value, 0x7ffffff0u));
        row("StringTableSizePastTheFile", FormatProblem::DynamicStringsOutside, -1,
            setting(strszEntry, r.dynamic.value, 0x100000));
        // An empty dynamic segment at the file's very end holds no entry to
        // blame, nor any to read: the segment itself is named.
        row("EmptyDynamicSegmentAtTheEnd", FormatProblem::DynamicStringsOutside, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const elf::ProgramHeaderLayout& p = layout.records->programHeader;
                const qint64 dynamic = layout.programHeaders + p.size;
                patchField(bytes, dynamic, p.offset, quint64(bytes.size()));
                patchField(bytes, dynamic, p.filesz, 0);
                return qint64(bytes.size());
            });
        row("NeededNamePastItsTable", FormatProblem::DynamicStringOutside, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& value = layout.records->dynamic.value;
                patchField(bytes, layout.dynamic, value, quint64(layout.stringsSize) + 4);
                return layout.dynamic + value.offset;
            });
        // The string table's leading NUL: a name of no length.
        row("NeededWithoutName", FormatProblem::NeededWithoutName, -1,
            setting(firstNeeded, r.dynamic.value, 0));
        row("UnterminatedStringTable", FormatProblem::SymbolNameOutside, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                bytes[int(layout.strings + layout.stringsSize - 1)] = 'x';
                // The last symbol names the last string, which now runs on.
                const elf::SymbolLayout& symbol = layout.records->symbol;
                return layout.symbols + layout.symbolCount * symbol.size + symbol.name.offset;
            });
        row("SectionHeadersPastTheEnd", FormatProblem::SectionHeadersPastTheEnd, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& shoff = layout.records->header.shoff;
                patchField(bytes, 0, shoff, quint64(bytes.size() - 8));
                return shoff.offset;
            });
        row("SectionPastTheEnd", FormatProblem::ElfSectionPastTheEnd, sectionDynsym,
            setting(symbolsHeader, r.sectionHeader.sectionSize, 0xffffff00u));
        row("SymbolsOfAWrongEntrySize", FormatProblem::SymbolEntrySize, -1,
            setting(symbolsHeader, r.sectionHeader.entsize, 7));
        row("SymbolStringsOutsideTheFile", FormatProblem::SymbolStringsOutside, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                // As no bits, the section itself is not held to the file.
                const elf::SectionHeaderLayout& s = layout.records->sectionHeader;
                patchField(bytes, sectionHeader(layout, sectionDynstr), s.type, elf::shtNobits);
                patchField(bytes, sectionHeader(layout, sectionDynstr), s.offset, 0x7ffffff0u);
                return sectionHeader(layout, sectionDynstr) + s.offset.offset;
            });
        row("SymbolStringsLinkedToNoSection", FormatProblem::SymbolStringsMissing, -1,
            setting(symbolsHeader, r.sectionHeader.link, 99));
    }
    return rows;
}

class ElfDamaged : public ::testing::TestWithParam<ElfDamage> {};

TEST_P(ElfDamaged, TheReaderNamesTheDamageAndWhereItLies)
{
    const ElfDamage& row = GetParam();
    BuiltElf elf = buildElf(librarySpec(row.wordSize, true));
    const qint64 where = row.damage(elf.bytes, elf.layout);

    const FormatProblem problem = readElf(elf.bytes).problem;
    EXPECT_STREQ(formatProblemName(problem.kind), formatProblemName(row.kind));
    EXPECT_EQ(problem.offset, where);
    EXPECT_EQ(problem.index, row.index);
}

INSTANTIATE_TEST_SUITE_P(Damages, ElfDamaged, ::testing::ValuesIn(elfDamages()),
                         [](const ::testing::TestParamInfo<ElfDamage>& info) {
                             return info.param.name;
                         });

} // namespace

namespace {

// How the relocation tables say each undefined symbol is bound, as ld.so
// processes them opened lazily: the jump slots at the first call, every
// other symbol a relocation names at load; and the flags that bind all at
// load. Symbol 3 is the spec's first undefined one, after the two exports.
struct BindingRow {
    const char* name;
    int wordSize;
    QVector<ElfRelocationSpec> relocations;
    QVector<ElfRelocationSpec> jumpSlots;
    bool jumpSlotsCounted;
    QVector<QPair<qint64, quint64>> moreDynamic;
    QList<quint32> atFirstCall;
    bool bindNow;
};

void PrintTo(const BindingRow& row, std::ostream* os)
{
    *os << row.name;
}

constexpr quint32 jumpSlot64 = 7; // R_X86_64_JUMP_SLOT
constexpr quint32 globDat64 = 6;  // R_X86_64_GLOB_DAT
constexpr quint32 jumpSlot32 = 7; // R_386_JMP_SLOT
constexpr quint32 globDat32 = 6;  // R_386_GLOB_DAT

const BindingRow bindingRows[] = {
    {"called", 64, {}, {{0, jumpSlot64}}, false, {}, {3}, false},
    {"calledAndAddressTaken", 64, {{0, globDat64}}, {{0, jumpSlot64}}, false, {}, {}, false},
    {"addressTakenOnly", 64, {{0, globDat64}}, {}, false, {}, {}, false},
    {"noneBindsNothing", 64, {{0, elf::rNone}}, {{0, jumpSlot64}}, false, {}, {3}, false},
    {"otherTypeInThePlt", 64, {}, {{0, jumpSlot64}, {1, globDat64}}, false, {}, {3}, false},
    {"relaSizeCountsTheSlots", 64, {{1, globDat64}}, {{0, jumpSlot64}}, true, {}, {3}, false},
    {"i386", 32, {{1, globDat32}}, {{0, jumpSlot32}}, false, {}, {3}, false},
    // An entry size ld.so asserts on: nothing is taken for lazily bound.
    {"relaEntryOfAnotherSize", 64, {}, {{0, jumpSlot64}}, false, {{elf::dtRelaent, 16}}, {}, false},
    {"tablesOutsideTheFile",
     64,
     {},
     {{0, jumpSlot64}},
     false,
     {{elf::dtPltrelsz, 1 << 20}},
     {},
     false},
    {"bindNow", 64, {}, {{0, jumpSlot64}}, false, {{elf::dtBindNow, 0}}, {3}, true},
    {"flagsBindNow", 64, {}, {{0, jumpSlot64}}, false, {{elf::dtFlags, elf::dfBindNow}}, {3}, true},
    {"flags1Now", 64, {}, {{0, jumpSlot64}}, false, {{elf::dtFlags1, elf::df1Now}}, {3}, true},
};

class ElfBinding : public ::testing::TestWithParam<BindingRow> {};

ElfSpec bindingSpec(const BindingRow& row)
{
    ElfSpec spec = librarySpec(row.wordSize, true);
    spec.relocations = row.relocations;
    spec.jumpSlots = row.jumpSlots;
    spec.jumpSlotsCounted = row.jumpSlotsCounted;
    spec.moreDynamic = row.moreDynamic;
    return spec;
}

TEST_P(ElfBinding, EachSymbolIsBoundWhenLdSoBindsIt)
{
    const BindingRow& row = GetParam();
    const ElfFile file = readElf(buildElf(bindingSpec(row)).bytes);
    ASSERT_FALSE(file.problem) << formatProblemText(file.problem).toStdString();
    QList<quint32> atFirstCall = file.boundAtFirstCall.values();
    std::sort(atFirstCall.begin(), atFirstCall.end());
    EXPECT_EQ(atFirstCall, row.atFirstCall);
    EXPECT_EQ(file.bindNow, row.bindNow);
}

// The relocation tables read within the file however a bit of them is
// flipped; the sanitizers judge each read.
TEST_P(ElfBinding, NoFlippedBitReadsOutsideTheFile)
{
    EXPECT_GT(readEachFlip(buildElf(bindingSpec(GetParam())).bytes,
                           [](const QByteArray& copy) { return readElf(copy).problem; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Relocations, ElfBinding, ::testing::ValuesIn(bindingRows),
                         [](const ::testing::TestParamInfo<BindingRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
