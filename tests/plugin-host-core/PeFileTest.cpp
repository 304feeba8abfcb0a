// The PE reader on files built in memory: what a well-formed file says
// comes back whole, as PE32 and as PE32+; each kind of damage Windows'
// loader would refuse is named; and no single flipped bit anywhere makes the
// reader read outside the bytes it was given.

#include "PeFile.h"
#include "EachFlip.h"
#include "FileWords.h"
#include "PeBuilder.h"

#include <QtCore/QMap>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace pluginhost;

namespace {

PeSpec pluginSpec(bool pe32Plus)
{
    PeSpec spec;
    spec.pe32Plus = pe32Plus;
    spec.machine = pe32Plus ? pe::machineAmd64 : pe::machineI386;
    spec.name = QStringLiteral("TarnCfgRemPlugin.dll");
    spec.imports = {{QStringLiteral("Qt5Core.dll"), {QStringLiteral("qVersion")}, {}, false},
                    {QStringLiteral("TarnCfg.dll"),
                     {QStringLiteral("ShowRemView"), QStringLiteral("CanRemClose")},
                     {7},
                     false},
                    {QStringLiteral("KERNEL32.dll"), {QStringLiteral("Sleep")}, {}, true}};
    spec.exports = {{QStringLiteral("qt_plugin_instance"), QString()},
                    {QStringLiteral("qt_plugin_query_metadata"), QString()},
                    {QStringLiteral("Forwarded"), QStringLiteral("KERNEL32.Sleep")}};
    return spec;
}

PeFile readPe(const QByteArray& bytes)
{
    return readPeBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

class PeForms : public ::testing::TestWithParam<bool> {};

TEST_P(PeForms, ReadsBackWhatTheFileSays)
{
    const PeSpec spec = pluginSpec(GetParam());
    const PeFile pe = readPe(buildPe(spec).bytes);

    ASSERT_FALSE(pe.problem) << qPrintable(formatProblemText(pe.problem));
    EXPECT_EQ(pe.machine, spec.machine);
    EXPECT_TRUE(pe.isDll);
    EXPECT_EQ(pe.is64, spec.pe32Plus);
    EXPECT_EQ(pe.importedDlls(),
              (QStringList{QStringLiteral("Qt5Core.dll"), QStringLiteral("TarnCfg.dll")}));
    ASSERT_EQ(pe.imports.size(), 2);
    EXPECT_EQ(pe.imports.at(1).dll, QStringLiteral("TarnCfg.dll"));
    // By name, each with its hint, and by ordinal.
    EXPECT_EQ(pe.imports.at(1).functions,
              (QStringList{QStringLiteral("ShowRemView"), QStringLiteral("CanRemClose")}));
    EXPECT_EQ(pe.imports.at(1).hints, (QList<quint16>{0, 0}));
    EXPECT_EQ(pe.imports.at(1).ordinals, QList<quint16>{7});
    EXPECT_EQ(
        pe.exports.forwardedNames(),
        (QMap<QString, QString>{{QStringLiteral("Forwarded"), QStringLiteral("KERNEL32.Sleep")}}));
    EXPECT_EQ(pe.delayLoadedDlls(), QStringList{QStringLiteral("KERNEL32.dll")});
    ASSERT_EQ(pe.delayImports.size(), 1);
    EXPECT_EQ(pe.delayImports.at(0).functions, QStringList{QStringLiteral("Sleep")});
    // In the name table's order, which the linker sorts.
    EXPECT_EQ(pe.exports.names(),
              (QStringList{QStringLiteral("Forwarded"), QStringLiteral("qt_plugin_instance"),
                           QStringLiteral("qt_plugin_query_metadata")}));
}

TEST_P(PeForms, NoFlippedBitReadsOutsideTheFile)
{
    const QByteArray original = buildPe(pluginSpec(GetParam())).bytes;
    EXPECT_GT(readEachFlip(original, [](const QByteArray& copy) { return readPe(copy).problem; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Forms, PeForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "pe32Plus" : "pe32");
                         });

// A delay-load descriptor of addresses, not RVAs, in an image whose base
// has the word's top bit: each address less the base wraps, as the
// machine's subtraction does, and lands outside every section.
TEST(DelayLoadAddresses, LessAnImageBaseAboveThemWrap)
{
    BuiltPe built = buildPe(pluginSpec(true));
    patchField(built.bytes, built.layout.optionalHeader, pe::optionalHeader(true).imageBase,
               quint64(1) << 63);
    patchField(built.bytes, built.layout.delayImportDirectory, pe::delayImportDescriptor.attributes,
               0);
    const PeFile pe = readPe(built.bytes);
    EXPECT_EQ(pe.problem.kind, FormatProblem::DelayLoadedDllNameOutside)
        << formatProblemName(pe.problem.kind);
    EXPECT_EQ(pe.problem.offset,
              built.layout.delayImportDirectory + pe::delayImportDescriptor.name.offset);
}

// Windows' loader ends the import directory at the first descriptor with
// no name or no address table, whatever follows: a DLL it loads is read
// whole, and nothing after that descriptor is read.
TEST_P(PeForms, TheImportDirectoryEndsWhereWindowsEndsIt)
{
    const pe::ImportDescriptorLayout& descriptor = pe::importDescriptor;
    for (const format::Field& ending : {descriptor.name, descriptor.importAddressTable}) {
        BuiltPe built = buildPe(pluginSpec(GetParam()));
        const qint64 second = built.layout.importDirectory + descriptor.size;
        patchField(built.bytes, second, ending, 0);
        // What lies behind it would be damaged, were it read.
        const format::Field& other = ending.offset == descriptor.name.offset
                                         ? descriptor.importAddressTable
                                         : descriptor.name;
        patchField(built.bytes, second, other, 0x00900000u);
        const PeFile pe = readPe(built.bytes);
        EXPECT_FALSE(pe.problem) << ending.name;
        EXPECT_EQ(pe.importedDlls(), QStringList{QStringLiteral("Qt5Core.dll")}) << ending.name;
    }
}

// One kind of damage done to a well-formed file: the field it changes, by
// name, and the kind the reader must name for it, at that field's place.
struct PeDamage {
    std::string name;
    bool pe32Plus;
    // Damages the file; returns the offset the reader must name.
    std::function<qint64(QByteArray&, const PeLayout&)> damage;
    FormatProblem::Kind kind;
    qint64 index;    // the entry the sentence counts, or -1
    const char* dll; // the DLL the damage concerns, or null
};

void PrintTo(const PeDamage& damage, std::ostream* os)
{
    *os << damage.name;
}

using PeDamageOf = std::function<qint64(QByteArray&, const PeLayout&)>;

// Sets one field of the record `record` finds; the reader must name that
// field, where it lies.
PeDamageOf setting(const std::function<qint64(const PeLayout&)>& record, format::Field field,
                   quint64 value)
{
    return [record, field, value](QByteArray& bytes, const PeLayout& layout) {
        const qint64 at = record(layout);
        patchField(bytes, at, field, value);
        return at + field.offset;
    };
}

// Where a built file's records lie.
qint64 coffHeaderOf(const PeLayout& layout)
{
    return layout.coffHeader;
}
qint64 exportEntry(const PeLayout& layout)
{
    return layout.dataDirectories + pe::directoryExport * pe::dataDirectory.size;
}

constexpr quint32 outsideEverySection = 0x00900000u;
// A name pointer, and an import lookup entry's low half in either kind.
constexpr format::Field namePointer{0, int(pe::namePointerSize), "NamePointer"};
constexpr format::Field lookupEntry{0, 4, "ImportLookupEntry"};

std::vector<PeDamage> peDamages()
{
    std::vector<PeDamage> rows;
    const auto dos = [](const PeLayout&) { return qint64(0); };
    const auto signature = [](const PeLayout& layout) {
        return layout.coffHeader - pe::signatureSize;
    };
    const auto at = [](qint64 PeLayout::*record) {
        return [record](const PeLayout& layout) { return layout.*record; };
    };
    const pe::CoffHeaderLayout& coff = pe::coffHeader;
    const pe::ExportDirectoryLayout& exports = pe::exportDirectory;
    for (const bool plus : {false, true}) {
        const std::string prefix = plus ? "pe32Plus" : "pe32";
        const auto row = [&rows, &prefix, plus](const char* name, FormatProblem::Kind kind,
                                                PeDamageOf damage, qint64 index = -1,
                                                const char* dll = nullptr) {
            rows.push_back({prefix + name, plus, std::move(damage), kind, index, dll});
        };
        row("DosHeaderCutShort", FormatProblem::DosHeaderCutShort,
            [](QByteArray& bytes, const PeLayout&) {
                bytes.truncate(32);
                return qint64(32);
            });
        row("HeaderOffsetAtItsMaximum", FormatProblem::PeHeaderPastTheEnd,
            setting(dos, pe::dosHeader.lfanew, 0xffffffffu));
        row("NoSignature", FormatProblem::PeSignatureMissing,
            setting(signature, pe::signatureField, 0x00584550u)); // "PEX\0"
        row("SectionCountAtItsMaximum", FormatProblem::SectionTablePastTheEnd,
            setting(coffHeaderOf, coff.numberOfSections, 0xffff));
        row("SectionPastTheEnd", FormatProblem::PeSectionPastTheEnd,
            setting(at(&PeLayout::sectionTable), pe::sectionHeader.sizeOfRawData, 0x7fffffffu), 1);
        row("OptionalHeaderOfNoKnownKind", FormatProblem::OptionalHeaderOfNoKnownKind,
            setting(at(&PeLayout::optionalHeader), pe::optionalMagic, 0x107));
        row("NoOptionalHeader", FormatProblem::OptionalHeaderMissing,
            setting(coffHeaderOf, coff.sizeOfOptionalHeader, 0));
        row("OptionalHeaderOfItsMagicAlone", FormatProblem::OptionalHeaderCutShort,
            setting(coffHeaderOf, coff.sizeOfOptionalHeader, quint64(pe::optionalMagic.width)));
        row("ExportDirectoryOutsideEverySection", FormatProblem::ExportDirectoryOutside,
            setting(exportEntry, pe::dataDirectory.virtualAddress, outsideEverySection));
        row("ExportNameCountAtItsMaximum", FormatProblem::ExportNamesOutside,
            setting(at(&PeLayout::exportDirectory), exports.numberOfNamePointers, 0xffffffffu));
        row("ExportNameCountPastTheFile", FormatProblem::ExportNamesOutside,
            setting(at(&PeLayout::exportDirectory), exports.numberOfNamePointers, 100000));
        row("OptionalHeaderPastTheFile", FormatProblem::SectionTablePastTheEnd,
            setting(coffHeaderOf, coff.sizeOfOptionalHeader, 0xffff));
        row("SectionStartingPastTheEnd", FormatProblem::PeSectionPastTheEnd,
            setting(at(&PeLayout::sectionTable), pe::sectionHeader.pointerToRawData, 0x7fff0000u),
            1);
        row("ExportNameTableOutsideEverySection", FormatProblem::ExportNamesOutside,
            setting(at(&PeLayout::exportDirectory), exports.namePointerTable, outsideEverySection));
        row("ExportedNameOutsideEverySection", FormatProblem::ExportNameOutside,
            setting(at(&PeLayout::exportNames), namePointer, outsideEverySection));
        row("ImportedDllNamedOutsideTheFile", FormatProblem::ImportedDllNameOutside,
            setting(at(&PeLayout::importDirectory), pe::importDescriptor.name,
                    outsideEverySection));
        row("DelayLoadedDllNamedOutsideTheFile", FormatProblem::DelayLoadedDllNameOutside,
            setting(at(&PeLayout::delayImportDirectory), pe::delayImportDescriptor.name,
                    outsideEverySection));
        row("ImportedFunctionNamedOutsideTheFile", FormatProblem::ImportedFunctionNameOutside,
            setting(at(&PeLayout::firstLookupTable), lookupEntry, outsideEverySection), -1,
            "Qt5Core.dll");
    }
    return rows;
}

class PeDamaged : public ::testing::TestWithParam<PeDamage> {};

TEST_P(PeDamaged, TheReaderNamesTheDamageAndWhereItLies)
{
    const PeDamage& row = GetParam();
    BuiltPe pe = buildPe(pluginSpec(row.pe32Plus));
    const qint64 where = row.damage(pe.bytes, pe.layout);

    const FormatProblem problem = readPe(pe.bytes).problem;
    EXPECT_STREQ(formatProblemName(problem.kind), formatProblemName(row.kind));
    EXPECT_EQ(problem.offset, where);
    EXPECT_EQ(problem.index, row.index);
    EXPECT_EQ(problem.name, row.dll ? QString::fromLatin1(row.dll) : QString());
}

INSTANTIATE_TEST_SUITE_P(Damages, PeDamaged, ::testing::ValuesIn(peDamages()),
                         [](const ::testing::TestParamInfo<PeDamage>& info) {
                             return info.param.name;
                         });

} // namespace
