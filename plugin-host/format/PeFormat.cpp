/*
 * Turns raw PE records into plain structs, always as little-endian. Only the optional header has
 * two layouts, so its decoder takes the one optionalHeader() returned; the others use the header's
 * constants. No decoder checks bounds or signatures: the caller must hold the record's bytes and
 * have checked what they are.
 */
#include "PeFormat.h"

namespace pe {

namespace {

// The directories start right after NumberOfRvaAndSizes: 92 + 4 = 96 here, 108 + 4 = 112 in PE32+.
constexpr OptionalHeaderLayout pe32{false,
                                    optionalMagic,
                                    {2, 1, "MajorLinkerVersion"},
                                    {3, 1, "MinorLinkerVersion"},
                                    {28, 4, "ImageBase"},
                                    {32, 4, "SectionAlignment"},
                                    {36, 4, "FileAlignment"},
                                    {56, 4, "SizeOfImage"},
                                    {60, 4, "SizeOfHeaders"},
                                    {92, 4, "NumberOfRvaAndSizes"},
                                    96,
                                    4};
// ImageBase starts 4 bytes earlier and is twice as wide, so it still ends at 32 and the next four
// fields keep their PE32 offsets.
constexpr OptionalHeaderLayout pe32Plus{true,
                                        optionalMagic,
                                        {2, 1, "MajorLinkerVersion"},
                                        {3, 1, "MinorLinkerVersion"},
                                        {24, 8, "ImageBase"},
                                        {32, 4, "SectionAlignment"},
                                        {36, 4, "FileAlignment"},
                                        {56, 4, "SizeOfImage"},
                                        {60, 4, "SizeOfHeaders"},
                                        {108, 4, "NumberOfRvaAndSizes"},
                                        112,
                                        8};

} // namespace

const OptionalHeaderLayout& optionalHeader(bool pe32PlusImage)
{
    // The parameter cannot be called pe32Plus, as it would hide the table of that name.
    return pe32PlusImage ? pe32Plus : pe32;
}

CoffHeader decodeCoffHeader(const uchar* record)
{
    return {quint16(field(record, coffHeader.machine)),
            quint16(field(record, coffHeader.numberOfSections)),
            quint16(field(record, coffHeader.sizeOfOptionalHeader)),
            quint16(field(record, coffHeader.characteristics))};
}

OptionalHeader decodeOptionalHeader(const uchar* record, const OptionalHeaderLayout& layout)
{
    // The layout must fit the image's magic, which is not tested here: a PE32+ base of 0x180000000
    // read with the PE32 layout would come out as 1.
    return {quint8(field(record, layout.majorLinkerVersion)),
            quint8(field(record, layout.minorLinkerVersion)), field(record, layout.imageBase),
            quint32(field(record, layout.numberOfRvaAndSizes))};
}

SectionHeader decodeSectionHeader(const uchar* record)
{
    return {quint32(field(record, sectionHeader.virtualSize)),
            quint32(field(record, sectionHeader.virtualAddress)),
            quint32(field(record, sectionHeader.sizeOfRawData)),
            quint32(field(record, sectionHeader.pointerToRawData))};
}

ImportDescriptor decodeImportDescriptor(const uchar* record)
{
    // A file may leave the lookup table 0; its import address table then holds the same entries on
    // disk.
    return {quint32(field(record, importDescriptor.importLookupTable)),
            quint32(field(record, importDescriptor.name)),
            quint32(field(record, importDescriptor.importAddressTable))};
}

DelayImportDescriptor decodeDelayImportDescriptor(const uchar* record)
{
    // Name and table are returned as stored: unless delayAttributeRvaBased is set in the
    // attributes, they are addresses, and the image base must be subtracted.
    return {quint32(field(record, delayImportDescriptor.attributes)),
            quint32(field(record, delayImportDescriptor.name)),
            quint32(field(record, delayImportDescriptor.importNameTable))};
}

ExportDirectory decodeExportDirectory(const uchar* record)
{
    // The name count covers both the name pointer and the ordinal table, which run in parallel;
    // the address table has its own count.
    return {quint32(field(record, exportDirectory.addressTableEntries)),
            quint32(field(record, exportDirectory.numberOfNamePointers)),
            quint32(field(record, exportDirectory.exportAddressTable)),
            quint32(field(record, exportDirectory.namePointerTable)),
            quint32(field(record, exportDirectory.ordinalTable))};
}

QString machineName(quint16 machine)
{
    switch (machine) {
    case machineI386:
        return QStringLiteral("32-bit x86");
    case machineAmd64:
        return QStringLiteral("x86-64");
    case machineArm64:
        return QStringLiteral("ARM64");
    case machineArmNt:
        return QStringLiteral("ARM");
    }
    // Padded to four hex digits: 0x1c0 gives "machine 0x01c0".
    return QStringLiteral("machine 0x%1").arg(machine, 4, 16, QLatin1Char('0'));
}

} // namespace pe
