// The ELF and PE readers on files built in memory: what a well-formed file
// says comes back whole, in either word size and byte order; each kind of
// damage a loader would refuse is named; and no single flipped bit anywhere
// makes a reader read outside the bytes it was given.

#include "ElfBuilder.h"
#include "ElfFile.h"
#include "PeBuilder.h"
#include "PeFile.h"

#include <QtCore/QMap>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The order and number of these names matter to damages(): the string table row steps over exactly
// four dynamic entries, two needed libraries, the soname and the run path. Adding a needed library
// here moves DT_STRTAB and makes that row patch another entry.
ElfSpec librarySpec(int wordSize, bool littleEndian)
{
    ElfSpec spec;
    spec.wordSize = wordSize;
    spec.littleEndian = littleEndian;
    // ELF machine numbers: 62 is x86-64 and 3 is 32-bit x86. The big-endian forms use them too, so
    // the pairing need not exist in practice.
    spec.machine = wordSize == 64 ? 62 : 3;
    spec.needed = QStringList{QStringLiteral("libTarnCfg.so"), QStringLiteral("libQt5Core.so.5")};
    spec.soname = QStringLiteral("libTarnCfgRemPlugin.so");
    spec.runPath = QStringLiteral("$ORIGIN:/opt/kelvo/lib");
    spec.exports = QStringList{QStringLiteral("qt_plugin_instance"),
                               QStringLiteral("qt_plugin_query_metadata")};
    spec.undefinedSymbols =
        QStringList{QStringLiteral("ShowRemView"), QStringLiteral("CanRemClose")};
    return spec;
}

// Qt5Core.dll must stay first and TarnCfg.dll second: the rows that patch the first import
// descriptor or lookup table expect Qt5Core.dll, and the import directory test cuts the list at
// the second.
PeSpec pluginSpec(bool pe32Plus)
{
    PeSpec spec;
    spec.pe32Plus = pe32Plus;
    spec.machine = pe32Plus ? 0x8664 : 0x014c;
    spec.name = QStringLiteral("TarnCfgRemPlugin.dll");
    // The last flag marks a delay-loaded DLL, so KERNEL32.dll must come back in the delay lists
    // and not among the ordinary imports. The 7 is an import by ordinal.
    spec.imports = {{QStringLiteral("Qt5Core.dll"), {QStringLiteral("qVersion")}, {}, false},
                    {QStringLiteral("TarnCfg.dll"),
                     {QStringLiteral("ShowRemView"), QStringLiteral("CanRemClose")},
                     {7},
                     false},
                    {QStringLiteral("KERNEL32.dll"), {QStringLiteral("Sleep")}, {}, true}};
    // An export with a second string is a forwarder. It stands last here but sorts first, as 'F'
    // comes before 'q' in ASCII, so the test also sees that names come back in the table's order.
    spec.exports = {{QStringLiteral("qt_plugin_instance"), QString()},
                    {QStringLiteral("qt_plugin_query_metadata"), QString()},
                    {QStringLiteral("Forwarded"), QStringLiteral("KERNEL32.Sleep")}};
    return spec;
}

// The reader gets a bare pointer and a length. Callers may pass a temporary that is gone after the
// statement, so their later checks need a result that holds no pointer into these bytes.
ElfFile readElf(const QByteArray& bytes)
{
    return readElfFile(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

PeFile readPe(const QByteArray& bytes)
{
    return readPeFile(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

struct ElfForm {
    const char* name;
    int wordSize;
    bool littleEndian;
};

// GoogleTest finds this overload by argument type and prints the form's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ElfForm& form, std::ostream* os)
{
    *os << form.name;
}

// Each name becomes the end of a test's name, so it must be unique and hold only letters, digits
// and underscores.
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

    // An empty problem means the file was read as well-formed. The check is an ASSERT because the
    // fields below mean little when reading stopped early.
    ASSERT_EQ(elf.problem, QString());
    EXPECT_EQ(elf.wordSize, spec.wordSize);
    EXPECT_EQ(elf.machine, spec.machine);
    EXPECT_EQ(elf.type, int(ElfFile::Shared));
    EXPECT_EQ(elf.needed, spec.needed);
    EXPECT_EQ(elf.soname, spec.soname);
    // The one string in the file is split at its colon, and $ORIGIN stays as written: expanding it
    // is not the reader's work.
    EXPECT_EQ(elf.runPath,
              (QStringList{QStringLiteral("$ORIGIN"), QStringLiteral("/opt/kelvo/lib")}));
    EXPECT_EQ(elf.rPath, QStringList());
    // These lists are compared in order too, so defined and undefined symbols must each come back
    // in the order the spec gives.
    EXPECT_EQ(elf.dynamicSymbols.definedNames(), spec.exports);
    EXPECT_EQ(elf.dynamicSymbols.undefinedNames(), spec.undefinedSymbols);
}

// Reads every copy of `original` with one bit flipped; the sanitizers judge
// each read. Returns how many the reader called damaged.
int readEachFlip(const QByteArray& original,
                 const std::function<QString(const QByteArray&)>& problemOf)
{
    int damaged = 0;
    for (int at = 0; at < original.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            // The copy shares its bytes with the original until the write below detaches it, so
            // each round starts from the undamaged file and carries exactly one flipped bit.
            QByteArray copy = original;
            // For example, a byte 0x7f with bit 0 flipped becomes 0x7e, and with bit 7 flipped
            // 0xff.
            copy[at] = char(copy.at(at) ^ (1 << bit));
            // Not every flip counts as damage: one inside a name, say, can give another valid
            // name. That is why callers ask for some damaged copies and not for all.
            damaged += problemOf(copy).isEmpty() ? 0 : 1;
        }
    }
    return damaged;
}

TEST_P(ElfForms, NoFlippedBitReadsOutsideTheFile)
{
    const QByteArray original =
        buildElf(librarySpec(GetParam().wordSize, GetParam().littleEndian)).bytes;
    // The zero bound catches a builder that returned no bytes, where the loops never run, and a
    // reader that never reports anything. The out-of-bounds reads themselves show only when the
    // tests run under a sanitizer.
    EXPECT_GT(readEachFlip(original, [](const QByteArray& copy) { return readElf(copy).problem; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Forms, ElfForms, ::testing::ValuesIn(elfForms),
                         [](const ::testing::TestParamInfo<ElfForm>& info) {
                             return std::string(info.param.name);
                         });

// The parameter is pluginSpec's: true builds PE32+, false PE32.
class PeForms : public ::testing::TestWithParam<bool> {};

TEST_P(PeForms, ReadsBackWhatTheFileSays)
{
    const PeSpec spec = pluginSpec(GetParam());
    const PeFile pe = readPe(buildPe(spec).bytes);

    ASSERT_EQ(pe.problem, QString());
    EXPECT_EQ(pe.machine, spec.machine);
    EXPECT_TRUE(pe.isDll);
    EXPECT_EQ(pe.is64, spec.pe32Plus);
    EXPECT_EQ(pe.importedDlls,
              (QStringList{QStringLiteral("Qt5Core.dll"), QStringLiteral("TarnCfg.dll")}));
    // This must be an ASSERT, since at(1) on a shorter list would be out of range.
    ASSERT_EQ(pe.importsByDll.size(), 2);
    EXPECT_EQ(pe.importsByDll.at(1).dll, QStringLiteral("TarnCfg.dll"));
    // By name only: the import by ordinal carries no name to check.
    EXPECT_EQ(pe.importsByDll.at(1).functions,
              (QStringList{QStringLiteral("ShowRemView"), QStringLiteral("CanRemClose")}));
    // Ordinal 7 is counted here and left out of the function names above.
    EXPECT_EQ(pe.importsByDll.at(1).byOrdinal, 1);
    EXPECT_EQ(pe.forwardedExports, (QMap<QString, QString>{{QStringLiteral("Forwarded"),
                                                            QStringLiteral("KERNEL32.Sleep")}}));
    EXPECT_EQ(pe.delayLoadedDlls, QStringList{QStringLiteral("KERNEL32.dll")});
    ASSERT_EQ(pe.delayImportsByDll.size(), 1);
    EXPECT_EQ(pe.delayImportsByDll.at(0).functions, QStringList{QStringLiteral("Sleep")});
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

// One kind of damage, done to a well-formed file, and the words the reader
// must find for it.
struct Damage {
    // Used as the end of the test's name, so the rows for the two word sizes need different names.
    const char* name;
    bool pe;
    int wordSize; // ELF: 32 or 64; PE: 32 (PE32) or 64 (PE32+)
    // Gets both layouts, whichever format the row is for. The wrappers in damages() pass on only
    // the one that belongs to the row's file.
    std::function<void(QByteArray&, const ElfLayout&, const PeLayout&)> damage;
    // Matched as a part of the reader's message, so it may leave out what stands around it.
    const char* problem;
};

void PrintTo(const Damage& damage, std::ostream* os)
{
    *os << damage.name;
}

// Field offsets of the ELF header, per word size.
qint64 elfField(int wordSize, qint64 at32, qint64 at64)
{
    return wordSize == 64 ? at64 : at32;
}

// Overwrites `width` bytes at `at` without changing the file's length. The files it is used on are
// little-endian: PE always is, and Damaged asks librarySpec for that order.
void patch(QByteArray& bytes, qint64 at, quint64 value, qint64 width)
{
    ByteWriter writer(true, bytes);
    writer.patch(at, value, int(width));
    bytes = writer.data();
}

// Windows' loader ends the import directory at the first descriptor with
// no name or no address table, whatever follows: a DLL it loads is read
// whole, and nothing after that descriptor is read.
TEST_P(PeForms, TheImportDirectoryEndsWhereWindowsEndsIt)
{
    for (const qint64 field : {qint64(12), qint64(16)}) { // the name, the address table
        // Built anew for each field, so that the zero written in the first round does not end the
        // directory in the second.
        BuiltPe built = buildPe(pluginSpec(GetParam()));
        // An import descriptor takes 20 bytes, so this is the one for TarnCfg.dll. Only
        // Qt5Core.dll before it should be left in the result.
        const qint64 second = built.layout.importDirectory + 20;
        patch(built.bytes, second + field, 0, 4);
        // What lies behind it would be damaged, were it read.
        patch(built.bytes, second + (field == 12 ? 16 : 12), 0x00900000u, 4);
        const PeFile pe = readPe(built.bytes);
        EXPECT_EQ(pe.problem, QString()) << "field " << field;
        EXPECT_EQ(pe.importedDlls, QStringList{QStringLiteral("Qt5Core.dll")}) << "field " << field;
    }
}

// Builds the table for Damaged, nearly every row once per word size. Each row patches one thing,
// or the few fields needed to reach one check, and leaves the rest well-formed, so that an earlier
// check does not speak first.
std::vector<Damage> damages()
{
    std::vector<Damage> rows;
    for (int w : {32, 64}) {
        const bool wide = w == 64;
        // The size of an ELF address or offset. A dynamic entry is two of these, its tag and then
        // its value.
        const qint64 word = wide ? 8 : 4;
        // The size of one section header: 64 bytes in ELF64 and 40 in ELF32.
        const qint64 shentsize = wide ? 64 : 40;
        // The stored row outlives this function, so its lambda holds its own copy of `damage`, and
        // the damage lambdas capture `w`, `word` and the like by value. Only `rows` is held by
        // reference, as it is used just while the table is built.
        const auto elf = [&rows,
                          w](const char* name, const char* problem,
                             const std::function<void(QByteArray&, const ElfLayout&)>& damage) {
            rows.push_back({name, false, w,
                            [damage](QByteArray& bytes, const ElfLayout& elfLayout,
                                     const PeLayout&) { damage(bytes, elfLayout); },
                            problem});
        };
        // The ELF header takes 52 bytes in ELF32 and 64 in ELF64, so 40 bytes are too few for
        // either while the class byte is still there.
        elf(wide ? "elf64HeaderCutShort" : "elf32HeaderCutShort", "the ELF header is cut short",
            [](QByteArray& bytes, const ElfLayout&) { bytes.truncate(40); });
        // Byte 4 of the file is its class, where 1 means 32-bit and 2 means 64-bit.
        elf(wide ? "elf64UnknownClass" : "elf32UnknownClass", "names no known class",
            [](QByteArray& bytes, const ElfLayout&) { bytes[4] = 3; });
        elf(wide ? "elf64ProgramHeaderCountAtItsMaximum" : "elf32ProgramHeaderCountAtItsMaximum",
            "the program headers reach past the end of the file",
            [w](QByteArray& bytes, const ElfLayout&) {
                // The program header count, at 44 or 56. With 65535 entries of 32 or 56 bytes the
                // table would need 2097120 or 3669960 bytes.
                patch(bytes, elfField(w, 44, 56), 0xffff, 2);
            });
        elf(wide ? "elf64SegmentPastTheEnd" : "elf32SegmentPastTheEnd",
            "segment 1 reaches past the end of the file",
            [word, wide](QByteArray& bytes, const ElfLayout& layout) {
                // The first program header's size in the file, at 32 in ELF64 and 16 in ELF32. The
                // message says "segment 1" for that first entry, so segments are counted from one.
                patch(bytes, layout.programHeaders + (wide ? 32 : 16), 0xfffffff0u, word);
            });
        if (wide) {
            // Addresses near the top of the 64-bit range: no sum may overflow.
            elf("elf64LoneSegmentAtTheTopAndStringsBelowIt",
                "the dynamic string table lies outside the file",
                [](QByteArray& bytes, const ElfLayout& layout) {
                    // Moves the segment's address to 2^63, above the string table's address. The
                    // table's address less the segment's start would then wrap round to a huge
                    // unsigned number.
                    patch(bytes, layout.programHeaders + 16, quint64(1) << 63, 8);
                    // An alignment of 0 means none is asked for, so the new address cannot clash
                    // with the segment's offset in the file.
                    patch(bytes, layout.programHeaders + 48, 0, 8);
                });
            elf("elf64SecondSegmentAfterOneEndingPastTheTop",
                "the loadable segments are out of order",
                [](QByteArray& bytes, const ElfLayout& layout) {
                    // This address is 4096 below 2^64, so a segment longer than that ends past the
                    // top, and its end computed in 64 bits wraps to a small number that a
                    // following segment could seem to lie behind.
                    patch(bytes, layout.programHeaders + 16, 0xfffffffffffff000u, 8);
                    patch(bytes, layout.programHeaders + 48, 0, 8);
                    // A 64-bit program header takes 56 bytes, so this is the second header's type.
                    // It becomes a loadable segment at a lower address than the first, while the
                    // format wants them in ascending order.
                    patch(bytes, layout.programHeaders + 56, 1, 4); // PT_DYNAMIC -> PT_LOAD
                });
        }
        // Four entries of two words, then one tag, come before the value: 4 * 16 + 8 = 72 bytes
        // into the dynamic section in ELF64, and 4 * 8 + 4 = 36 in ELF32.
        elf(wide ? "elf64StringTableOutsideEverySegment" : "elf32StringTableOutsideEverySegment",
            "the dynamic string table lies outside the file",
            [word](QByteArray& bytes, const ElfLayout& layout) {
                // DT_STRTAB's value, after the two DT_NEEDED entries, SONAME and RUNPATH.
                patch(bytes, layout.dynamic + word * 2 * 4 + word, 0x7ffffff0u, word);
            });
        elf(wide ? "elf64NeededNamePastItsTable" : "elf32NeededNamePastItsTable",
            "a dynamic entry names a string outside its table",
            [word](QByteArray& bytes, const ElfLayout& layout) {
                // The value of the first entry, a DT_NEEDED: its name would start four bytes past
                // the end of the string table.
                patch(bytes, layout.dynamic + word, quint64(layout.stringsSize) + 4, word);
            });
        elf(wide ? "elf64UnterminatedStringTable" : "elf32UnterminatedStringTable",
            "a dynamic symbol's name lies outside its table",
            [](QByteArray& bytes, const ElfLayout& layout) {
                // Overwrites the NUL that ends the table's last string. The expected words speak
                // of a symbol, so the row depends on a symbol's name being that last string.
                bytes[int(layout.strings + layout.stringsSize - 1)] = 'x';
            });
        elf(wide ? "elf64SectionHeadersPastTheEnd" : "elf32SectionHeadersPastTheEnd",
            "the section headers reach past the end of the file",
            [w, word](QByteArray& bytes, const ElfLayout&) {
                // The offset of the section headers, at 32 or 40. It still points into the file,
                // but only 8 bytes are left there and one header needs 40 or 64.
                patch(bytes, elfField(w, 32, 40), quint64(bytes.size() - 8), word);
            });
        elf(wide ? "elf64SectionPastTheEnd" : "elf32SectionPastTheEnd",
            "section 2 reaches past the end of the file",
            [shentsize, wide, word](QByteArray& bytes, const ElfLayout& layout) {
                // The size field of section header 2. Sections are numbered from zero here, as in
                // the format, where header 0 is the empty one. This is the dynamic symbol table,
                // which the two rows below patch as well.
                patch(bytes, layout.sectionHeaders + 2 * shentsize + (wide ? 32 : 20), 0xffffff00u,
                      word);
            });
        elf(wide ? "elf64SymbolsOfAWrongEntrySize" : "elf32SymbolsOfAWrongEntrySize",
            "the dynamic symbol table has a wrong entry size",
            [shentsize, wide, word](QByteArray& bytes, const ElfLayout& layout) {
                // The entry size field. Real symbol entries take 16 bytes in ELF32 and 24 in
                // ELF64, so 7 fits neither.
                patch(bytes, layout.sectionHeaders + 2 * shentsize + (wide ? 56 : 36), 7, word);
            });
        elf(wide ? "elf64SymbolStringsLinkedToNoSection" : "elf32SymbolStringsLinkedToNoSection",
            "the dynamic symbols' string table is missing",
            [shentsize, wide](QByteArray& bytes, const ElfLayout& layout) {
                // The link field, which gives the index of the symbols' string table. It is 4
                // bytes wide in both word sizes, unlike the fields patched above.
                patch(bytes, layout.sectionHeaders + 2 * shentsize + (wide ? 40 : 24), 99, 4);
            });
    }
    for (int w : {32, 64}) {
        const auto pe = [&rows,
                         w](const char* name, const char* problem,
                            const std::function<void(QByteArray&, const PeLayout&)>& damage) {
            rows.push_back({name, true, w,
                            [damage](QByteArray& bytes, const ElfLayout&,
                                     const PeLayout& peLayout) { damage(bytes, peLayout); },
                            problem});
        };
        // For PE rows a word size of 64 stands for PE32+, as Damaged reads it too.
        const bool plus = w == 64;
        // The DOS header takes 64 bytes and holds the offset of the PE header in its last four, at
        // 0x3c, which 32 bytes do not reach.
        pe(plus ? "pe32PlusDosHeaderCutShort" : "pe32DosHeaderCutShort",
           "the DOS header is cut short",
           [](QByteArray& bytes, const PeLayout&) { bytes.truncate(32); });
        // An end computed in 32 bits would wrap: 0xffffffff + 4 gives 3, which lies well inside
        // the file.
        pe(plus ? "pe32PlusHeaderOffsetAtItsMaximum" : "pe32HeaderOffsetAtItsMaximum",
           "the PE header lies past the end of the file",
           [](QByteArray& bytes, const PeLayout&) { patch(bytes, 0x3c, 0xffffffffu, 4); });
        pe(plus ? "pe32PlusNoSignature" : "pe32NoSignature", "the PE signature is missing",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The signature is the four bytes before the COFF header, "PE" and two NULs, so
               // three back is the 'E'.
               bytes[int(layout.coffHeader - 3)] = 'X';
           });
        pe(plus ? "pe32PlusSectionCountAtItsMaximum" : "pe32SectionCountAtItsMaximum",
           "the section table reaches past the end of the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The section count. A section header takes 40 bytes, so 65535 of them need
               // 2621400.
               patch(bytes, layout.coffHeader + 2, 0xffff, 2);
           });
        pe(plus ? "pe32PlusSectionPastTheEnd" : "pe32SectionPastTheEnd",
           "section 1 reaches past the end of the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The first section's size in the file. Sections are counted from one in this
               // message, unlike the ELF ones.
               patch(bytes, layout.sectionTable + 16, 0x7fffffffu, 4);
           });
        pe(plus ? "pe32PlusOptionalHeaderOfNoKnownKind" : "pe32OptionalHeaderOfNoKnownKind",
           "the optional header is of no known kind",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The kinds a loadable image uses are 0x10b for PE32 and 0x20b for PE32+.
               patch(bytes, layout.optionalHeader, 0x107, 2);
           });
        pe(plus ? "pe32PlusExportDirectoryOutsideEverySection"
                : "pe32ExportDirectoryOutsideEverySection",
           "the export directory lies outside the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The directory table follows the 4-byte count, and its first entry is the export
               // directory's address. 0x00900000 is meant to lie beyond every section of the built
               // file.
               patch(bytes, layout.directoryCount + 4, 0x00900000u, 4);
           });
        pe(plus ? "pe32PlusExportNameCountAtItsMaximum" : "pe32ExportNameCountAtItsMaximum",
           "the export name table lies outside the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The number of names. At four bytes for each, the table's size no longer fits in
               // 32 bits.
               patch(bytes, layout.exportDirectory + 24, 0xffffffffu, 4);
           });
        pe(plus ? "pe32PlusImportedDllNamedOutsideTheFile" : "pe32ImportedDllNamedOutsideTheFile",
           "an imported DLL's name lies outside the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The first descriptor's name. It is wrong but not zero, so the descriptor does not
               // end the directory and its name has to be read.
               patch(bytes, layout.importDirectory + 12, 0x00900000u, 4);
           });
        pe(plus ? "pe32PlusDelayLoadedDllNamedOutsideTheFile"
                : "pe32DelayLoadedDllNamedOutsideTheFile",
           "a delay-loaded DLL's name lies outside the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               patch(bytes, layout.delayImportDirectory + 4, 0x00900000u, 4);
           });
        pe(plus ? "pe32PlusImportedFunctionNamedOutsideTheFile"
                : "pe32ImportedFunctionNamedOutsideTheFile",
           "a function imported from Qt5Core.dll has its name outside the file",
           [](QByteArray& bytes, const PeLayout& layout) {
               // The first entry of Qt5Core.dll's lookup table. Only the low four bytes are
               // written: the top bit of the value is clear, and in PE32+ the flag for an ordinal
               // sits in the untouched upper half, so the entry still means a name.
               patch(bytes, layout.firstLookupTable, 0x00900000u, 4);
           });
    }
    return rows;
}

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, TheReaderNamesTheDamage)
{
    const Damage& row = GetParam();
    // Both files are built for every row, because the damage function takes both layouts, though
    // only one file is patched and read.
    const BuiltElf elf = buildElf(librarySpec(row.wordSize, true));
    const BuiltPe pe = buildPe(pluginSpec(row.wordSize == 64));
    QByteArray bytes = row.pe ? pe.bytes : elf.bytes;
    row.damage(bytes, elf.layout, pe.layout);

    const QString problem = row.pe ? readPe(bytes).problem : readElf(bytes).problem;
    // A reader that finds nothing wrong gives an empty text, which holds none of the expected
    // words, so undetected damage fails here.
    EXPECT_TRUE(problem.contains(QLatin1String(row.problem))) << qPrintable(problem);
}

INSTANTIATE_TEST_SUITE_P(Damages, Damaged, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
