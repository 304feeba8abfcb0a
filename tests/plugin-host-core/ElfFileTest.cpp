// The ELF reader on files built in memory: what a well-formed file says
// comes back whole, in either word size and byte order; each kind of damage
// a loader would refuse is named; and no single flipped bit anywhere makes
// the reader read outside the bytes it was given.

#include "ElfFile.h"
#include "EachFlip.h"
#include "ElfBuilder.h"
#include "FileWords.h"

#include <gtest/gtest.h>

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

std::vector<ElfDamage> elfDamages()
{
    std::vector<ElfDamage> rows;
    for (const int w : {32, 64}) {
        const std::string prefix = w == 64 ? "elf64" : "elf32";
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
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& phnum = layout.records->header.phnum;
                patchField(bytes, 0, phnum, 0xffff);
                return phnum.offset;
            });
        row("ProgramHeaderEntriesTooShort", FormatProblem::ProgramHeadersPastTheEnd, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& phentsize = layout.records->header.phentsize;
                patchField(bytes, 0, phentsize, 8);
                return phentsize.offset;
            });
        row("SegmentPastTheEnd", FormatProblem::SegmentPastTheEnd, 1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& filesz = layout.records->programHeader.filesz;
                patchField(bytes, layout.programHeaders, filesz, 0xfffffff0u);
                return layout.programHeaders + filesz.offset;
            });
        row("SegmentOffsetPastTheEnd", FormatProblem::SegmentPastTheEnd, 1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& offset = layout.records->programHeader.offset;
                patchField(bytes, layout.programHeaders, offset, 0xfffffff0u);
                return layout.programHeaders + offset.offset;
            });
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
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& value = layout.records->dynamic.value;
                patchField(bytes, layout.dynamicStrtab, value, 0x7ffffff0u);
                return layout.dynamicStrtab + value.offset;
            });
        row("StringTableSizePastTheFile", FormatProblem::DynamicStringsOutside, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const elf::DynamicLayout& dynamic = layout.records->dynamic;
                const qint64 strsz = layout.dynamicStrtab + dynamic.size;
                patchField(bytes, strsz, dynamic.value, 0x100000);
                return strsz + dynamic.value.offset;
            });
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
        row("NeededWithoutName", FormatProblem::NeededWithoutName, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& value = layout.records->dynamic.value;
                patchField(bytes, layout.dynamic, value, 0); // the table's leading NUL
                return layout.dynamic + value.offset;
            });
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
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& size = layout.records->sectionHeader.sectionSize;
                patchField(bytes, sectionHeader(layout, sectionDynsym), size, 0xffffff00u);
                return sectionHeader(layout, sectionDynsym) + size.offset;
            });
        row("SymbolsOfAWrongEntrySize", FormatProblem::SymbolEntrySize, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& entsize = layout.records->sectionHeader.entsize;
                patchField(bytes, sectionHeader(layout, sectionDynsym), entsize, 7);
                return sectionHeader(layout, sectionDynsym) + entsize.offset;
            });
        row("SymbolStringsOutsideTheFile", FormatProblem::SymbolStringsOutside, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                // As no bits, the section itself is not held to the file.
                const elf::SectionHeaderLayout& s = layout.records->sectionHeader;
                patchField(bytes, sectionHeader(layout, sectionDynstr), s.type, elf::shtNobits);
                patchField(bytes, sectionHeader(layout, sectionDynstr), s.offset, 0x7ffffff0u);
                return sectionHeader(layout, sectionDynstr) + s.offset.offset;
            });
        row("SymbolStringsLinkedToNoSection", FormatProblem::SymbolStringsMissing, -1,
            [](QByteArray& bytes, const ElfLayout& layout) {
                const format::Field& link = layout.records->sectionHeader.link;
                patchField(bytes, sectionHeader(layout, sectionDynsym), link, 99);
                return sectionHeader(layout, sectionDynsym) + link.offset;
            });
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
