/*
 * Turns raw ELF records into plain structs. Two constant tables say where each field lies in a
 * 32-bit and a 64-bit file; layout() picks one by word size, and a Form keeps that choice with the
 * file's byte order. Its decoders read each field as 64 bits through field(), then narrow it to
 * the struct's type. They check no bounds, so the caller must hold the whole record first.
 */
#include "ElfFormat.h"

namespace elf {

namespace {

// Values go by the member order of the layout structs, not by file order: p_flags stands second
// though it lies at offset 24. Swapping two lines would compile and read the wrong field.
constexpr Layout layout32{
    32,
    {0, 4, "word"},
    {52,
     {16, 2, "e_type"},
     {18, 2, "e_machine"},
     {20, 4, "e_version"},
     {24, 4, "e_entry"},
     {28, 4, "e_phoff"},
     {32, 4, "e_shoff"},
     {36, 4, "e_flags"},
     {40, 2, "e_ehsize"},
     {42, 2, "e_phentsize"},
     {44, 2, "e_phnum"},
     {46, 2, "e_shentsize"},
     {48, 2, "e_shnum"},
     {50, 2, "e_shstrndx"}},
    {32,
     {0, 4, "p_type"},
     {24, 4, "p_flags"},
     {4, 4, "p_offset"},
     {8, 4, "p_vaddr"},
     {12, 4, "p_paddr"},
     {16, 4, "p_filesz"},
     {20, 4, "p_memsz"},
     {28, 4, "p_align"}},
    {40,
     {0, 4, "sh_name"},
     {4, 4, "sh_type"},
     {8, 4, "sh_flags"},
     {12, 4, "sh_addr"},
     {16, 4, "sh_offset"},
     {20, 4, "sh_size"},
     {24, 4, "sh_link"},
     {28, 4, "sh_info"},
     {32, 4, "sh_addralign"},
     {36, 4, "sh_entsize"}},
    {16,
     {0, 4, "st_name"},
     {4, 4, "st_value"},
     {8, 4, "st_size"},
     {12, 1, "st_info"},
     {13, 1, "st_other"},
     {14, 2, "st_shndx"}},
    {8, {0, 4, "d_tag"}, {4, 4, "d_val"}},
    {8, {0, 4, "r_offset"}, {4, 4, "r_info"}},
    {12, {0, 4, "r_offset"}, {4, 4, "r_info"}},
};

// Fields move as well as widen: p_flags goes from 24 to 4, and st_info, st_other and st_shndx now
// come before st_value.
constexpr Layout layout64{
    64,
    {0, 8, "word"},
    {64,
     {16, 2, "e_type"},
     {18, 2, "e_machine"},
     {20, 4, "e_version"},
     {24, 8, "e_entry"},
     {32, 8, "e_phoff"},
     {40, 8, "e_shoff"},
     {48, 4, "e_flags"},
     {52, 2, "e_ehsize"},
     {54, 2, "e_phentsize"},
     {56, 2, "e_phnum"},
     {58, 2, "e_shentsize"},
     {60, 2, "e_shnum"},
     {62, 2, "e_shstrndx"}},
    {56,
     {0, 4, "p_type"},
     {4, 4, "p_flags"},
     {8, 8, "p_offset"},
     {16, 8, "p_vaddr"},
     {24, 8, "p_paddr"},
     {32, 8, "p_filesz"},
     {40, 8, "p_memsz"},
     {48, 8, "p_align"}},
    {64,
     {0, 4, "sh_name"},
     {4, 4, "sh_type"},
     {8, 8, "sh_flags"},
     {16, 8, "sh_addr"},
     {24, 8, "sh_offset"},
     {32, 8, "sh_size"},
     {40, 4, "sh_link"},
     {44, 4, "sh_info"},
     {48, 8, "sh_addralign"},
     {56, 8, "sh_entsize"}},
    {24,
     {0, 4, "st_name"},
     {8, 8, "st_value"},
     {16, 8, "st_size"},
     {4, 1, "st_info"},
     {5, 1, "st_other"},
     {6, 2, "st_shndx"}},
    {16, {0, 8, "d_tag"}, {8, 8, "d_val"}},
    {16, {0, 8, "r_offset"}, {8, 8, "r_info"}},
    {24, {0, 8, "r_offset"}, {8, 8, "r_info"}},
};

} // namespace

const Layout& layout(int wordSize)
{
    // Any size but 64 gets the 32-bit table. Both tables live as long as the program, so a Form
    // can keep a pointer to one.
    return wordSize == 64 ? layout64 : layout32;
}

Header Form::header(const uchar* record) const
{
    const HeaderLayout& h = records().header;
    // Braces fill Header by position, so the order must match its members; the casts are required,
    // as braces refuse to narrow a quint64.
    return {quint16(field(record, h.type)),
            quint16(field(record, h.machine)),
            field(record, h.phoff),
            field(record, h.shoff),
            quint16(field(record, h.phentsize)),
            quint16(field(record, h.phnum)),
            quint16(field(record, h.shentsize)),
            quint16(field(record, h.shnum)),
            quint16(field(record, h.shstrndx))};
}

ProgramHeader Form::programHeader(const uchar* record) const
{
    const ProgramHeaderLayout& p = records().programHeader;
    return {quint32(field(record, p.type)), field(record, p.offset), field(record, p.vaddr),
            field(record, p.filesz), field(record, p.align)};
}

SectionHeader Form::sectionHeader(const uchar* record) const
{
    const SectionHeaderLayout& s = records().sectionHeader;
    return {quint32(field(record, s.name)), quint32(field(record, s.type)),
            field(record, s.offset),        field(record, s.sectionSize),
            quint32(field(record, s.link)), field(record, s.entsize)};
}

Symbol Form::symbol(const uchar* record) const
{
    const SymbolLayout& s = records().symbol;
    return {quint32(field(record, s.name)), quint8(field(record, s.info)),
            quint16(field(record, s.shndx)), field(record, s.value),
            quint8(field(record, s.other))};
}

DynamicEntry Form::dynamicEntry(const uchar* record) const
{
    const DynamicLayout& d = records().dynamic;
    // In a 32-bit file 0xffffffff becomes -1, where plain widening would give 4294967295. Tags
    // such as dtVerneed (0x6ffffffe) stay positive and match the enum in either class.
    const quint64 tag = field(record, d.tag);
    // d_tag is signed: a 32-bit file's tags widen with their sign.
    return {is64() ? qint64(tag) : qint64(qint32(quint32(tag))), field(record, d.value)};
}

Relocation Form::relocation(const uchar* record) const
{
    // The rel layout serves Rela too: r_info lies at 4 in both 32-bit kinds and at 8 in both
    // 64-bit kinds.
    const quint64 info = field(record, records().rel.info);
    // ELF32_R_SYM/ELF32_R_TYPE, ELF64_R_SYM/ELF64_R_TYPE.
    if (is64())
        return {quint32(info >> 32), quint32(info & 0xffffffffu)};
    // Symbol 5 with type 7 is 0x507 here, but 0x500000007 in a 64-bit file.
    return {quint32(info >> 8), quint32(info & 0xffu)};
}

quint32 jumpSlotType(quint16 machine)
{
    switch (machine) {
    case em386:    // R_386_JMP_SLOT
    case emX86_64: // R_X86_64_JUMP_SLOT
        return 7;
    case emArm: // R_ARM_JUMP_SLOT
        return 22;
    case emAarch64: // R_AARCH64_JUMP_SLOT
        return 1026;
    }
    // The same value as rNone: a caller must rule it out before comparing types, or empty
    // relocations would match as jump slots.
    return 0;
}

Verneed Form::verneed(const uchar* record) const
{
    // Without elf:: the name would mean this method, not the layout. The version records are alike
    // in both classes, so only the Form's byte order matters here.
    return {quint16(field(record, elf::verneed.cnt)), quint32(field(record, elf::verneed.file)),
            quint32(field(record, elf::verneed.aux)), quint32(field(record, elf::verneed.next))};
}

Vernaux Form::vernaux(const uchar* record) const
{
    return {quint16(field(record, elf::vernaux.flags)), quint32(field(record, elf::vernaux.name)),
            quint32(field(record, elf::vernaux.next))};
}

Verdef Form::verdef(const uchar* record) const
{
    // Both aux and next count bytes from this record's own start; a next of 0 ends the chain.
    return {quint16(field(record, elf::verdef.flags)), quint32(field(record, elf::verdef.aux)),
            quint32(field(record, elf::verdef.next))};
}

QString machineName(quint16 machine, int wordSize)
{
    switch (machine) {
    case em386:
        return QStringLiteral("32-bit x86");
    case emX86_64:
        // A 32-bit file for x86-64 is the x32 ABI: 64-bit code, 32-bit pointers.
        return wordSize == 32 ? QStringLiteral("x32 (x86-64 with 32-bit pointers)")
                              : QStringLiteral("x86-64");
    case emArm:
        return QStringLiteral("32-bit ARM");
    case emAarch64:
        return QStringLiteral("AArch64");
    // MIPS and RISC-V have one machine number for both classes, so the width must come from the
    // word size.
    case emMips:
        return QStringLiteral("%1-bit MIPS").arg(wordSize);
    case emPpc64:
        return QStringLiteral("64-bit PowerPC");
    case emRiscv:
        return QStringLiteral("%1-bit RISC-V").arg(wordSize);
    }
    return QStringLiteral("machine %1 (%2-bit)").arg(machine).arg(wordSize);
}

} // namespace elf
