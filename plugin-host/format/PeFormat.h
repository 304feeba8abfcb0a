#ifndef PEFORMAT_H
#define PEFORMAT_H

// The PE/COFF format as Microsoft's "PE Format" lays it out: its numbers,
// and each record once, the optional header once per kind (PE32, PE32+),
// chosen once per file by its magic. Every field is little-endian. The
// readers and the test writers both stand on this.

#include "Field.h"

#include <QtCore/QString>
#include <QtCore/qglobal.h>

namespace pe {

using format::Field;

// The DOS header: "MZ", and where the PE signature lies.
constexpr char dosMagic[] = "MZ";
constexpr quint16 dosSignature = 0x5a4d; // "MZ" as e_magic reads it
struct DosHeaderLayout {
    qint64 size;
    Field magic, lfanew;
};
constexpr DosHeaderLayout dosHeader{64, {0, 2, "e_magic"}, {0x3c, 4, "e_lfanew"}};
constexpr quint32 signature = 0x00004550u; // "PE\0\0"
constexpr Field signatureField{0, 4, "Signature"};
constexpr qint64 signatureSize = 4;

// IMAGE_FILE_MACHINE_*
enum Machine : quint16 {
    machineI386 = 0x014c,
    machineArmNt = 0x01c4,
    machineAmd64 = 0x8664,
    machineArm64 = 0xaa64,
};

// The COFF header's Characteristics.
enum Characteristic : quint16 {
    fileExecutableImage = 0x0002,
    fileLargeAddressAware = 0x0020,
    file32BitMachine = 0x0100,
    fileDll = 0x2000,
};

struct CoffHeaderLayout {
    qint64 size;
    Field machine, numberOfSections, timeDateStamp, pointerToSymbolTable, numberOfSymbols,
        sizeOfOptionalHeader, characteristics;
};
constexpr CoffHeaderLayout coffHeader{20,
                                      {0, 2, "Machine"},
                                      {2, 2, "NumberOfSections"},
                                      {4, 4, "TimeDateStamp"},
                                      {8, 4, "PointerToSymbolTable"},
                                      {12, 4, "NumberOfSymbols"},
                                      {16, 2, "SizeOfOptionalHeader"},
                                      {18, 2, "Characteristics"}};

// The optional header's kinds and the fields read of them; the data
// directories follow NumberOfRvaAndSizes.
constexpr quint16 pe32Magic = 0x10b;
constexpr quint16 pe32PlusMagic = 0x20b;
struct OptionalHeaderLayout {
    bool plus; // PE32+
    Field magic, majorLinkerVersion, minorLinkerVersion, imageBase, sectionAlignment, fileAlignment,
        sizeOfImage, sizeOfHeaders, numberOfRvaAndSizes;
    qint64 dataDirectories; // where the first directory starts
    int thunkSize;          // an import lookup entry: 4 or 8 bytes
};
constexpr Field optionalMagic{0, 2, "Magic"};
// The layout of a PE32 (false) or PE32+ (true) image.
const OptionalHeaderLayout& optionalHeader(bool pe32Plus);

// A data directory entry and the directories read.
struct DataDirectoryLayout {
    qint64 size;
    Field virtualAddress, directorySize;
};
constexpr DataDirectoryLayout dataDirectory{8, {0, 4, "VirtualAddress"}, {4, 4, "Size"}};
enum DataDirectoryIndex {
    directoryExport = 0,
    directoryImport = 1,
    directoryResource = 2,
    directoryDelayImport = 13,
    numberOfDirectories = 16,
};

struct SectionHeaderLayout {
    qint64 size;
    int nameSize;
    Field virtualSize, virtualAddress, sizeOfRawData, pointerToRawData, characteristics;
};
constexpr SectionHeaderLayout sectionHeader{40,
                                            8,
                                            {8, 4, "VirtualSize"},
                                            {12, 4, "VirtualAddress"},
                                            {16, 4, "SizeOfRawData"},
                                            {20, 4, "PointerToRawData"},
                                            {36, 4, "Characteristics"}};
constexpr quint32 sectionInitializedDataReadable = 0x40000040u;

struct ImportDescriptorLayout {
    qint64 size;
    Field importLookupTable, timeDateStamp, forwarderChain, name, importAddressTable;
};
constexpr ImportDescriptorLayout importDescriptor{20,
                                                  {0, 4, "ImportLookupTableRVA"},
                                                  {4, 4, "TimeDateStamp"},
                                                  {8, 4, "ForwarderChain"},
                                                  {12, 4, "NameRVA"},
                                                  {16, 4, "ImportAddressTableRVA"}};

struct DelayImportDescriptorLayout {
    qint64 size;
    Field attributes, name, moduleHandle, importAddressTable, importNameTable;
};
constexpr DelayImportDescriptorLayout delayImportDescriptor{32,
                                                            {0, 4, "Attributes"},
                                                            {4, 4, "Name"},
                                                            {8, 4, "ModuleHandle"},
                                                            {12, 4, "DelayImportAddressTable"},
                                                            {16, 4, "DelayImportNameTable"}};
// Attributes bit 0: the fields are RVAs, else addresses in the image.
constexpr quint32 delayAttributeRvaBased = 1;

// An import lookup entry: a hint/name RVA, or an ordinal where the top bit is set.
constexpr Field hint{0, 2, "Hint"};
constexpr qint64 hintNameOffset = 2; // the name, after the hint
inline quint64 ordinalFlag(int thunkSize)
{
    return quint64(1) << (8 * thunkSize - 1);
}
constexpr quint32 hintNameRvaMask = 0x7fffffffu;
constexpr quint32 ordinalMask = 0xffffu; // an import by ordinal's number
constexpr Field hintField{0, 2, "Hint"}; // before the name: its likely name table index

struct ExportDirectoryLayout {
    qint64 size;
    Field characteristics, timeDateStamp, name, ordinalBase, addressTableEntries,
        numberOfNamePointers, exportAddressTable, namePointerTable, ordinalTable;
};
constexpr ExportDirectoryLayout exportDirectory{40,
                                                {0, 4, "ExportFlags"},
                                                {4, 4, "TimeDateStamp"},
                                                {12, 4, "NameRVA"},
                                                {16, 4, "OrdinalBase"},
                                                {20, 4, "AddressTableEntries"},
                                                {24, 4, "NumberOfNamePointers"},
                                                {28, 4, "ExportAddressTableRVA"},
                                                {32, 4, "NamePointerRVA"},
                                                {36, 4, "OrdinalTableRVA"}};
constexpr qint64 exportAddressSize = 4;
constexpr qint64 namePointerSize = 4;
constexpr qint64 ordinalSize = 2;

// The resource tree: directories of entries, each naming a subdirectory
// (top bit set) or a data entry; offsets are from the tree's root.
struct ResourceDirectoryLayout {
    qint64 size;
    Field numberOfNamedEntries, numberOfIdEntries;
};
constexpr ResourceDirectoryLayout resourceDirectory{
    16, {12, 2, "NumberOfNamedEntries"}, {14, 2, "NumberOfIdEntries"}};
struct ResourceEntryLayout {
    qint64 size;
    Field nameOrId, offsetToData;
};
constexpr ResourceEntryLayout resourceEntry{8, {0, 4, "NameOrId"}, {4, 4, "OffsetToData"}};
constexpr quint32 resourceSubdirectory = 0x80000000u;
struct ResourceDataLayout {
    qint64 size;
    Field dataRva, dataSize;
};
constexpr ResourceDataLayout resourceData{8, {0, 4, "OffsetToData"}, {4, 4, "Size"}};
constexpr quint32 rtVersion = 16;
// VS_FIXEDFILEINFO, after VS_VERSIONINFO's header and key.
struct FixedFileInfoLayout {
    qint64 size;
    Field signature, fileVersionMs, fileVersionLs;
};
constexpr FixedFileInfoLayout fixedFileInfo{
    16, {0, 4, "dwSignature"}, {8, 4, "dwFileVersionMS"}, {12, 4, "dwFileVersionLS"}};
constexpr quint32 fixedFileInfoSignature = 0xfeef04bdu;

// The records decoded, in the format's own names.
struct CoffHeader {
    quint16 machine, numberOfSections, sizeOfOptionalHeader, characteristics;
};
struct OptionalHeader {
    quint8 majorLinkerVersion, minorLinkerVersion;
    quint64 imageBase;
    quint32 numberOfRvaAndSizes;
};
struct SectionHeader {
    quint32 virtualSize, virtualAddress, sizeOfRawData, pointerToRawData;
};
struct ImportDescriptor {
    quint32 importLookupTable, name, importAddressTable;
};
struct DelayImportDescriptor {
    quint32 attributes, name, importNameTable;
};
struct ExportDirectory {
    quint32 addressTableEntries, numberOfNamePointers, exportAddressTable, namePointerTable,
        ordinalTable;
};

inline quint64 field(const uchar* record, const Field& field)
{
    return format::decode(record, field, true);
}
CoffHeader decodeCoffHeader(const uchar* record);
// `record` holds the layout's fields up to NumberOfRvaAndSizes.
OptionalHeader decodeOptionalHeader(const uchar* record, const OptionalHeaderLayout& layout);
SectionHeader decodeSectionHeader(const uchar* record);
ImportDescriptor decodeImportDescriptor(const uchar* record);
DelayImportDescriptor decodeDelayImportDescriptor(const uchar* record);
ExportDirectory decodeExportDirectory(const uchar* record);

// "32-bit x86", "x86-64", ... or the machine number.
QString machineName(quint16 machine);

} // namespace pe

#endif // PEFORMAT_H
