/*
 * Turns the virtual addresses in a PE file's headers into offsets in its bytes through the section
 * table, and finds the export directory and import descriptors that way, reading the headers anew
 * at each lookup.
 */
#include "PeImage.h"

PeImage::PeImage(QByteArray file)
    : data(std::move(file))
{
}

IMAGE_NT_HEADERS32 PeImage::headers() const
{
    return read<IMAGE_NT_HEADERS32>(read<IMAGE_DOS_HEADER>(0).e_lfanew);
}

qint64 PeImage::offset(quint32 rva) const
{
    const IMAGE_NT_HEADERS32 nt = headers();
    // The section table follows the optional header: with e_lfanew 0x80 and SizeOfOptionalHeader
    // 224 it starts at 0x80 + 24 + 224 = 0x178.
    const qint64 sections = read<IMAGE_DOS_HEADER>(0).e_lfanew +
                            qint64(offsetof(IMAGE_NT_HEADERS32, OptionalHeader)) +
                            nt.FileHeader.SizeOfOptionalHeader;
    for (int i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        const auto section =
            read<IMAGE_SECTION_HEADER>(sections + i * qint64(sizeof(IMAGE_SECTION_HEADER)));
        // Bounded by the bytes in the file, so a zero-filled tail gives -1; with VirtualAddress
        // 0x1000 and PointerToRawData 0x400, 0x1010 gives 0x410.
        if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
            return qint64(section.PointerToRawData) + (rva - section.VirtualAddress);
    }
    return -1;
}

qint64 PeImage::exportDirectory() const
{
    const IMAGE_DATA_DIRECTORY directory =
        headers().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    return directory.VirtualAddress == 0 ? -1 : offset(directory.VirtualAddress);
}

qint64 PeImage::importOf(const char* dll) const
{
    const IMAGE_DATA_DIRECTORY directory =
        headers().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0)
        return -1;
    for (qint64 at = offset(directory.VirtualAddress);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto descriptor = read<IMAGE_IMPORT_DESCRIPTOR>(at);
        // A descriptor without a name ends the table.
        if (descriptor.Name == 0)
            return -1;
        // Windows ignores case in DLL names.
        if (_stricmp(textAt(descriptor.Name), dll) == 0)
            return at;
    }
}
