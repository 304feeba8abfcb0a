/*
 * Finds places in an ELF64 file held in memory and returns them as file offsets for the caller to
 * edit. Everything rests on section(), which goes by the section headers; symbolRecord() and
 * versionEntry() both build on symbolIndex(). A missing section comes back as an all-zero header,
 * and a missing name as -1.
 */
#include "ElfImage.h"

ElfImage::ElfImage(QByteArray file)
    : data(std::move(file))
{
}

Elf64_Shdr ElfImage::section(const char* name) const
{
    const auto header = read<Elf64_Ehdr>(0);
    const auto names = read<Elf64_Shdr>(qint64(header.e_shoff) +
                                        qint64(header.e_shstrndx) * qint64(sizeof(Elf64_Shdr)));
    for (int i = 0; i < header.e_shnum; ++i) {
        const auto candidate =
            read<Elf64_Shdr>(qint64(header.e_shoff) + i * qint64(sizeof(Elf64_Shdr)));
        if (std::strcmp(data.constData() + names.sh_offset + candidate.sh_name, name) == 0)
            return candidate;
    }
    // The zero size makes loops over an absent section run no steps.
    Elf64_Shdr none;
    std::memset(&none, 0, sizeof none);
    return none;
}

qint64 ElfImage::symbolIndex(const char* name) const
{
    const Elf64_Shdr symbols = section(".dynsym");
    const Elf64_Shdr strings = section(".dynstr");
    // Entry 0 of a symbol table is the reserved null symbol.
    for (quint64 i = 1; i < symbols.sh_size / sizeof(Elf64_Sym); ++i) {
        const auto symbol = read<Elf64_Sym>(qint64(symbols.sh_offset + i * sizeof(Elf64_Sym)));
        if (std::strcmp(data.constData() + strings.sh_offset + symbol.st_name, name) == 0)
            return qint64(i);
    }
    return -1;
}

qint64 ElfImage::symbolRecord(const char* name) const
{
    const qint64 index = symbolIndex(name);
    return index < 0 ? -1
                     : qint64(section(".dynsym").sh_offset) + index * qint64(sizeof(Elf64_Sym));
}

// The version table runs parallel to .dynsym with 2-byte entries, so symbol 5 has its version 10
// bytes in.
qint64 ElfImage::versionEntry(const char* name) const
{
    const qint64 index = symbolIndex(name);
    const Elf64_Shdr versions = section(".gnu.version");
    return index < 0 || versions.sh_size == 0
               ? -1
               : qint64(versions.sh_offset) + index * qint64(sizeof(Elf64_Half));
}

qint64 ElfImage::dynamicString(const char* text) const
{
    const Elf64_Shdr strings = section(".dynstr");
    const QByteArray table = data.mid(int(strings.sh_offset), int(strings.sh_size));
    // A whole string: at the table's start or after a NUL, and ending in one.
    const QByteArray wanted = QByteArray(text) + '\0';
    // Searching "Data" in a table holding tarnDiffData hits its tail, after an 'f', and moves on.
    for (int at = table.indexOf(wanted); at >= 0; at = table.indexOf(wanted, at + 1)) {
        if (at == 0 || table.at(at - 1) == '\0')
            return qint64(strings.sh_offset) + at;
    }
    return -1;
}
