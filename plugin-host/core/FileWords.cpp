/*
 * Turns a parsed file's format, type and machine, and a damage record, into short English phrases.
 * The kind and machine texts branch on the format first and give an empty string where it has no
 * words. A damage text starts from the template for its kind, has its placeholders filled, then
 * gains the field's value behind it and the file offset in front.
 */
#include "FileWords.h"

namespace pluginhost {

namespace {

// Indexed by FormatProblem::Kind. The enum is made from the same list, so the order agrees; the
// empty string holds the place of None.
constexpr const char* sentences[] = {
    "",
#define FORMAT_PROBLEM(kind, sentence) sentence,
#include "FormatProblems.def"
#undef FORMAT_PROBLEM
};

// Counts and small numbers read best in decimal, offsets and sizes in hex.
QString valueText(quint64 value)
{
    // 65535 is written as 65535, 65536 as 0x10000.
    return value <= 0xffff ? QString::number(value) : QStringLiteral("0x%1").arg(value, 0, 16);
}

QString elfKindText(const ElfFile& elf)
{
    switch (elf.type) {
    case elf::etRel:
        return QStringLiteral("a relocatable object (a .o file, not yet linked)");
    case elf::etExec:
        return QStringLiteral("an executable");
    case elf::etDyn:
        // Position-independent executables share this type with shared libraries, so the type
        // alone does not tell them apart.
        return elf.positionIndependentExecutable ? QStringLiteral("an executable")
                                                 : QStringLiteral("a shared library");
    case elf::etCore:
        return QStringLiteral("a core dump");
    }
    return QStringLiteral("an ELF file of type %1").arg(elf.type);
}

} // namespace

QString fileKindText(const BinaryFile& file)
{
    switch (file.format) {
    case BinaryFile::Elf:
        return elfKindText(file.elf);
    case BinaryFile::Pe:
        return file.pe.isDll ? QStringLiteral("a Windows DLL")
                             : QStringLiteral("a Windows executable");
    case BinaryFile::MachO:
        return QStringLiteral("a Mach-O file (not read here)");
    case BinaryFile::Unknown:
        break;
    }
    return QString();
}

QString machineText(const BinaryFile& file)
{
    switch (file.format) {
    case BinaryFile::Elf:
        return elf::machineName(file.elf.machine, file.elf.wordSize);
    case BinaryFile::Pe:
        return pe::machineName(file.pe.machine);
    case BinaryFile::MachO:
    case BinaryFile::Unknown:
        break;
    }
    return QString();
}

QString formatProblemText(const FormatProblem& problem)
{
    QString sentence = QString::fromLatin1(sentences[problem.kind]);
    sentence.replace(QLatin1String("{index}"), QString::number(problem.index));
    sentence.replace(QLatin1String("{size}"), QString::number(problem.fileSize));
    // Last: a name is the file's own text.
    sentence.replace(QLatin1String("{name}"), problem.name);
    // No field is named where a record or the whole file is at fault.
    if (problem.field)
        sentence +=
            QStringLiteral(" (%1 %2)").arg(QLatin1String(problem.field), valueText(problem.value));
    if (problem.offset < 0)
        return sentence;
    // The sentence goes in last: a "%1" within a file's own name is then not taken for a
    // placeholder.
    return QStringLiteral("at byte 0x%1: %2").arg(problem.offset, 0, 16).arg(sentence);
}

} // namespace pluginhost
