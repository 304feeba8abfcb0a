// The words made from the readers' numbers: a damaged file's place and
// field in the sentence, a file's kind and machine.

#include "FileWords.h"
#include "ElfBuilder.h"
#include "PeBuilder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace pluginhost;

namespace {

// Checks the wording by whole sentence, so a changed word in the texts fails here. Damage is made
// in two ways: a well-formed ELF or PE image is built in memory, one field of it is patched and
// the bytes go through the real reader, or a FormatProblem is filled in by hand where only the
// wording matters. The kind and machine tests likewise set the fields of a BinaryFile directly and
// parse nothing.
BinaryFile read(const QByteArray& bytes)
{
    return readBinaryBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(),
                           QStringLiteral("/plugins/file"));
}

// The place comes first, in hex; the field and what it holds close the
// sentence, a count in decimal and an address in hex.
TEST(FormatProblemText, SaysWhereAndWhatTheFieldHolds)
{
    // The word size moves e_phnum within the ELF header, so the same damage is reported at 0x38 in
    // a 64-bit file and at 0x2c in a 32-bit one.
    for (const int wordSize : {32, 64}) {
        ElfSpec spec;
        spec.wordSize = wordSize;
        BuiltElf elf = buildElf(spec);
        // Patched after the build, so this count is the one thing wrong: 65535 headers of 56 bytes
        // in a 64-bit file would take 3669960 bytes, far more than the file has.
        patchField(elf.bytes, 0, elf.layout.records->header.phnum, 0xffff);
        EXPECT_EQ(formatProblemText(read(elf.bytes).problem),
                  wordSize == 64 ? QStringLiteral("at byte 0x38: the program headers reach past "
                                                  "the end of the file (e_phnum 65535)")
                                 : QStringLiteral("at byte 0x2c: the program headers reach past "
                                                  "the end of the file (e_phnum 65535)"));
    }
    PeSpec spec;
    spec.imports = {{QStringLiteral("Qt5Core.dll"), {QStringLiteral("qVersion")}, {}, false}};
    BuiltPe pe = buildPe(spec);
    // The top bit is clear, so the entry is taken for the address of a name and not for an
    // ordinal, which would have no name to look for.
    patchField(pe.bytes, pe.layout.firstLookupTable, {0, 4, "ImportLookupEntry"}, 0x00900000u);
    EXPECT_EQ(formatProblemText(read(pe.bytes).problem),
              QStringLiteral("at byte 0x%1: a function imported from Qt5Core.dll has its name "
                             "outside the file (ImportLookupEntry 0x900000)")
                  .arg(pe.layout.firstLookupTable, 0, 16));
}

// A DLL's name is the file's own text: what it spells is never read as
// part of the sentence.
TEST(FormatProblemText, ADllsNameIsTakenAsItIs)
{
    FormatProblem problem = damageAt(FormatProblem::ImportedFunctionsOutside, 0x200);
    // Holds both a Qt argument marker and brace placeholders. With fileSize set below, a second
    // substitution over the finished text would turn {size} into 4096 and fail the comparison.
    problem.name = QStringLiteral("{size}%1{index}.dll");
    problem.fileSize = 4096;
    EXPECT_EQ(formatProblemText(problem),
              QStringLiteral("at byte 0x200: the functions imported from {size}%1{index}.dll lie "
                             "outside the file"));
}

TEST(FormatProblemText, AFileAsAWholeHasNoPlace)
{
    // No offset is set, and the sentence must then open without "at byte"; fileSize still has to
    // be given, as the sentence quotes it.
    FormatProblem problem;
    problem.kind = FormatProblem::OverBudget;
    problem.fileSize = 4096;
    EXPECT_EQ(formatProblemText(problem),
              QStringLiteral("its tables name more entries or text than a file of 4096 bytes can "
                             "hold"));
}

// Every kind the readers can name has a name of its own and a sentence.
TEST(FormatProblemText, EveryKindHasANameAndASentence)
{
    std::set<std::string> names;
    // Each entry of the .def file expands to its enumerator and a comma, the sentence being
    // dropped, so a kind added there is tested here without a change.
    const FormatProblem::Kind kinds[] = {
#define FORMAT_PROBLEM(kind, sentence) FormatProblem::kind,
#include "FormatProblems.def"
#undef FORMAT_PROBLEM
    };
    for (const FormatProblem::Kind kind : kinds) {
        FormatProblem problem;
        problem.kind = kind;
        EXPECT_FALSE(formatProblemText(problem).isEmpty()) << formatProblemName(kind);
        // insert() gives false in `second` for a name already in the set, which is how two kinds
        // sharing a name are caught.
        EXPECT_TRUE(names.insert(formatProblemName(kind)).second) << formatProblemName(kind);
    }
}

// One ELF type with the flag that may change its meaning, then what is expected: the words in
// `kind` and the answer of isSharedLibrary() in `shared`.
struct KindRow {
    const char* name;
    quint16 type;
    bool positionIndependentExecutable;
    const char* kind;
    bool shared;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in KindRow's namespace; a
// failure then shows the row's name instead of its raw bytes.
void PrintTo(const KindRow& row, std::ostream* os)
{
    *os << row.name;
}

// etDyn stands here twice because the type alone does not decide: with the flag set it is an
// executable and not shared. Type 99 shows the fallback, which quotes the number.
const KindRow elfKinds[] = {
    {"relocatable", elf::etRel, false, "a relocatable object (a .o file, not yet linked)", false},
    {"executable", elf::etExec, false, "an executable", false},
    {"sharedLibrary", elf::etDyn, false, "a shared library", true},
    {"positionIndependentExecutable", elf::etDyn, true, "an executable", false},
    {"coreDump", elf::etCore, false, "a core dump", false},
    {"unknownType", 99, false, "an ELF file of type 99", false},
};

class ElfKinds : public ::testing::TestWithParam<KindRow> {};

TEST_P(ElfKinds, AreNamedAndOnlyALibraryIsShared)
{
    BinaryFile file;
    file.format = BinaryFile::Elf;
    file.elf.type = GetParam().type;
    file.elf.positionIndependentExecutable = GetParam().positionIndependentExecutable;
    EXPECT_EQ(fileKindText(file), QLatin1String(GetParam().kind));
    EXPECT_EQ(file.isSharedLibrary(), GetParam().shared);
}

INSTANTIATE_TEST_SUITE_P(Words, ElfKinds, ::testing::ValuesIn(elfKinds),
                         [](const ::testing::TestParamInfo<KindRow>& info) {
                             // Becomes part of the test's name, so each row's name must be unique
                             // and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(MachineText, NamesEachFormatsMachinesAndNumbersTheRest)
{
    // One object is reused throughout, so each check builds on the fields set before it: wordSize
    // 32 is still in force when machine 999 is worded.
    BinaryFile file;
    file.format = BinaryFile::Elf;
    file.elf.wordSize = 32;
    file.elf.machine = elf::emX86_64;
    EXPECT_EQ(machineText(file), QStringLiteral("x32 (x86-64 with 32-bit pointers)"));
    file.elf.machine = 999;
    EXPECT_EQ(machineText(file), QStringLiteral("machine 999 (32-bit)"));
    // The ELF fields keep their values, but from here the format makes the PE machine the one that
    // counts.
    file.format = BinaryFile::Pe;
    file.pe.machine = pe::machineArm64;
    EXPECT_EQ(machineText(file), QStringLiteral("ARM64"));
    // An unknown PE machine is quoted in hex and without a word size, unlike the decimal number of
    // an ELF one.
    file.pe.machine = 0x1234;
    EXPECT_EQ(machineText(file), QStringLiteral("machine 0x1234"));
}

} // namespace
