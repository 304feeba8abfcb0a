/*
 * Reads a PE image's headers and tables from raw bytes, without the system's loader. readPeFile
 * wraps the bytes in a Reader and hands it to readHeaders, which walks the headers, sections,
 * exports, imports, version and delay-load table in that order. The section list has to be
 * complete first, because fileOffset needs it to turn addresses in the later tables into file
 * positions. Damage to the headers or to the export or import tables ends the walk with a PeFile
 * that carries a problem text; a damaged version resource merely leaves the version at 0.
 */
#include "PeFile.h"

#include "ByteReader.h"

#include <QtCore/QVector>

namespace {

// Offsets of the PE/COFF format (Microsoft's "PE Format" document).
constexpr qint64 dosHeaderSize = 64;
constexpr qint64 peOffsetField = 0x3c;
constexpr qint64 signatureSize = 4;
constexpr qint64 coffHeaderSize = 20;
constexpr qint64 sectionHeaderSize = 40;
constexpr qint64 importDescriptorSize = 20;
constexpr quint16 pe32Magic = 0x10b;
constexpr quint16 pe32PlusMagic = 0x20b;
constexpr quint16 dllCharacteristic = 0x2000;
constexpr qint64 exportDirectory = 0;
constexpr qint64 importDirectory = 1;
constexpr qint64 resourceDirectory = 2;
constexpr qint64 delayImportDirectory = 13;
constexpr quint32 versionResource = 16; // RT_VERSION
constexpr quint32 fixedFileInfoSignature = 0xfeef04bdu;
constexpr qint64 delayDescriptorSize = 32;
constexpr qint64 dataDirectorySize = 8;
// More than any real DLL imports; a damaged table ends here.
constexpr int maxImports = 4096;
constexpr qint64 maxNames = 1 << 20;

// PE fields are little-endian; names are NUL-terminated anywhere in the file.
class Reader : public ByteReader {
public:
    using ByteReader::ByteReader;

    // A name that lies wholly inside the file, or empty.
    QString name(qint64 offset) const
    {
        QString text;
        return string(offset, length(), &text) ? text : QString();
    }
};

struct Section {
    qint64 virtualAddress;
    qint64 virtualSize;
    qint64 rawOffset;
    qint64 rawSize;
};

// The file offset of a relative virtual address, or -1.
qint64 fileOffset(const QVector<Section>& sections, qint64 rva)
{
    // The section must cover the address in memory and also have stored bytes for it. With
    // virtualAddress 0x1000, virtualSize 0x800, rawOffset 0x400 and rawSize 0x200, the address
    // 0x1010 gives 0x410, while 0x1300 is memory with nothing behind it in the file and gives -1.
    for (const Section& section : sections) {
        const qint64 extent = qMax(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva < section.virtualAddress + extent &&
            rva - section.virtualAddress < section.rawSize)
            return section.rawOffset + (rva - section.virtualAddress);
    }
    return -1;
}

// One DLL's imported names from its lookup table: one entry per function,
// a name's RVA unless the top bit says ordinal. Empty, or what is damaged.
QString readFunctionNames(const Reader& in, const QVector<Section>& sections, qint64 lookupRva,
                          bool is64, PeImport& imported)
{
    qint64 thunk = lookupRva ? fileOffset(sections, lookupRva) : -1;
    const qint64 thunkSize = is64 ? 8 : 4;
    for (int n = 0; thunk >= 0; ++n, thunk += thunkSize) {
        if (!in.takeEntry())
            return QStringLiteral("the import tables hold more entries than the file");
        if (!in.fits(thunk, thunkSize) || n == maxNames)
            return QStringLiteral("the functions imported from %1 lie outside the file")
                .arg(imported.dll);
        const quint64 value = is64 ? in.u64(thunk) : in.u32(thunk);
        if (value == 0)
            break;
        const bool byOrdinal = is64 ? (value >> 63) != 0 : (value >> 31) != 0;
        if (byOrdinal) {
            ++imported.byOrdinal;
            continue;
        }
        // The address leads to a two-byte hint followed by the name, hence the + 2 below. The mask
        // keeps the 31 bits an address may use, in 64-bit entries too.
        const qint64 hint = fileOffset(sections, qint64(value & 0x7fffffffu));
        const QString function = hint < 0 ? QString() : in.name(hint + 2);
        if (function.isEmpty())
            return QStringLiteral("a function imported from %1 has its name outside the file")
                .arg(imported.dll);
        imported.functions.append(function);
    }
    return QString();
}

// Where a directory of descriptors starts in the file: 0 where the file has
// none, -1 where it lies outside every section.
qint64 directoryStart(qint64 rva, const QVector<Section>& sections)
{
    return rva == 0 ? 0 : fileOffset(sections, rva);
}

// The file version from the version resource: the resource tree's type
// RT_VERSION, its first name and first language lead to VS_VERSIONINFO,
// whose VS_FIXEDFILEINFO follows its key. Resources are not part of what a
// loader checks: a damaged tree only leaves the version unknown.
quint64 readFileVersion(const Reader& in, const QVector<Section>& sections, qint64 rva)
{
    const qint64 root = rva ? fileOffset(sections, rva) : -1;
    if (root < 0)
        return 0;
    // An entry of the directory at `directory` (offset in the tree): by id
    // where `id` is given, else the first; its target, relative to the root.
    const auto entry = [&](qint64 directory, qint64 id, bool* subdirectory) -> qint64 {
        if (!in.fits(root + directory, 16))
            return -1;
        // Entries with names are counted at 12 and entries with ids at 14; both kinds lie in one
        // array right after the 16-byte header.
        const qint64 count = qint64(in.u16(root + directory + 12)) + in.u16(root + directory + 14);
        for (qint64 i = 0; i < qMin<qint64>(count, 4096); ++i) {
            const qint64 at = root + directory + 16 + 8 * i;
            if (!in.fits(at, 8))
                return -1;
            if (id >= 0 && in.u32(at) != quint32(id))
                continue;
            // The top bit tells a further directory from a leaf: 0x80000030 is a directory at 0x30
            // from the root, 0x30 alone a data entry there.
            const quint32 target = in.u32(at + 4);
            *subdirectory = (target & 0x80000000u) != 0;
            return target & 0x7fffffffu;
        }
        return -1;
    };
    bool sub = false;
    // Three levels are walked: type, name, language. The first two must lead to a directory and
    // the last to a leaf, or the version stays 0.
    const qint64 names = entry(0, versionResource, &sub);
    if (names < 0 || !sub)
        return 0;
    const qint64 languages = entry(names, -1, &sub);
    if (languages < 0 || !sub)
        return 0;
    const qint64 data = entry(languages, -1, &sub);
    if (data < 0 || sub || !in.fits(root + data, 8))
        return 0;
    // Unlike the offsets inside the tree, the data entry holds an address relative to the image,
    // so it goes through the sections.
    const qint64 info = fileOffset(sections, in.u32(root + data));
    const qint64 size = in.u32(root + data + 4);
    // The fixed part sits after the header and the key "VS_VERSION_INFO",
    // on a four-byte boundary.
    for (qint64 at = 0; info >= 0 && at + 16 <= qMin<qint64>(size, 128); at += 4) {
        // The header takes 6 bytes and the key with its NUL 32 in UTF-16, which makes 38 and
        // rounds up to 40: a regular resource matches there. Searching for the signature avoids
        // relying on that sum.
        if (!in.fits(info + at, 16) || in.u32(info + at) != fixedFileInfoSignature)
            continue;
        return (quint64(in.u32(info + at + 8)) << 32) | in.u32(info + at + 12);
    }
    return 0;
}

// Starts from an empty PeFile, so what was gathered before the damage, even the machine, is not
// passed on.
PeFile broken(const QString& problem)
{
    PeFile file;
    file.problem = problem;
    return file;
}

PeFile readHeaders(const Reader& in)
{
    if (!in.fits(0, dosHeaderSize))
        return broken(QStringLiteral("the DOS header is cut short"));
    const qint64 pe = in.u32(peOffsetField);
    if (!in.fits(pe, signatureSize + coffHeaderSize))
        return broken(QStringLiteral("the PE header lies past the end of the file"));
    if (in.u32(pe) != 0x00004550u) // "PE\0\0"
        return broken(QStringLiteral("the PE signature is missing"));

    PeFile file;
    const qint64 coff = pe + signatureSize;
    file.machine = in.u16(coff);
    file.isDll = (in.u16(coff + 18) & dllCharacteristic) != 0;
    const qint64 sectionCount = in.u16(coff + 2);
    const qint64 optionalSize = in.u16(coff + 16);
    const qint64 optional = coff + coffHeaderSize;
    const qint64 table = optional + optionalSize;
    if (!in.fits(optional, optionalSize) || !in.fits(table, sectionCount * sectionHeaderSize))
        return broken(QStringLiteral("the section table reaches past the end of the file"));

    QVector<Section> sections;
    for (qint64 i = 0; i < sectionCount; ++i) {
        const qint64 header = table + i * sectionHeaderSize;
        const Section section{in.u32(header + 12), in.u32(header + 8), in.u32(header + 20),
                              in.u32(header + 16)};
        // A section of uninitialised data stores no bytes, so its offset means nothing and is not
        // held against the file.
        if (section.rawSize != 0 && !in.fits(section.rawOffset, section.rawSize))
            return broken(QStringLiteral("section %1 reaches past the end of the file").arg(i + 1));
        sections.append(section);
    }

    if (optionalSize < 2)
        return broken(QStringLiteral("the optional header is missing"));
    const quint16 magic = in.u16(optional);
    if (magic != pe32Magic && magic != pe32PlusMagic)
        return broken(QStringLiteral("the optional header is of no known kind"));
    file.is64 = magic == pe32PlusMagic;
    // The 64-bit header drops one 4-byte field and widens five from 4 to 8 bytes, which moves the
    // directory count by 16, from 92 to 108.
    const qint64 countField = optional + (magic == pe32Magic ? 92 : 108);
    const qint64 directories = countField + 4;
    if (countField + 4 > optional + optionalSize)
        return broken(QStringLiteral("the optional header is cut short"));
    const quint32 directoryCount = in.u32(countField);
    auto directoryField = [&](qint64 index, qint64 field) -> qint64 {
        const qint64 entry = directories + index * dataDirectorySize;
        // A directory counts only if the stored count includes it and its entry fits in the
        // optional header; otherwise 0 means absent. With a count of 2, the delay-load index 13
        // gives 0.
        if (qint64(directoryCount) <= index || entry + dataDirectorySize > optional + optionalSize)
            return 0;
        return in.u32(entry + field);
    };
    const auto directoryRva = [&](qint64 index) { return directoryField(index, 0); };
    const auto directorySize = [&](qint64 index) { return directoryField(index, 4); };

    if (const qint64 exportRva = directoryRva(exportDirectory)) {
        const qint64 directory = fileOffset(sections, exportRva);
        if (directory < 0 || !in.fits(directory, 40))
            return broken(QStringLiteral("the export directory lies outside the file"));
        const qint64 nameCount = in.u32(directory + 24);
        // A DLL may export by ordinal alone. Its name count is then 0, and names is set to 0 so
        // that the table's address is not looked up.
        const qint64 names = nameCount ? fileOffset(sections, in.u32(directory + 32)) : 0;
        if (nameCount > maxNames || names < 0 || !in.fits(names, nameCount * 4))
            return broken(QStringLiteral("the export name table lies outside the file"));
        // A name whose address lies inside the export directory is a
        // forwarder: the address holds "DLL.Function" text, not code.
        const qint64 exportSize = directorySize(exportDirectory);
        const qint64 functionCount = in.u32(directory + 20);
        const qint64 functions = fileOffset(sections, in.u32(directory + 28));
        const qint64 ordinals = fileOffset(sections, in.u32(directory + 36));
        for (qint64 i = 0; i < nameCount; ++i) {
            if (!in.takeEntry())
                return broken(QStringLiteral("the export tables hold more entries than the file"));
            const qint64 nameOffset = fileOffset(sections, in.u32(names + i * 4));
            const QString name = nameOffset < 0 ? QString() : in.name(nameOffset);
            if (name.isEmpty())
                return broken(QStringLiteral("an exported name lies outside the file"));
            file.exports.append(name);
            // Damage in the ordinal or function table costs only the forwarder information; the
            // name has already been recorded.
            if (ordinals < 0 || functions < 0 || !in.fits(ordinals + 2 * i, 2))
                continue;
            // Names and functions are separate arrays joined by this one: if name 3 has ordinal 7
            // here, its address is functions entry 7. The ordinal base is not added, as these are
            // plain indexes.
            const qint64 ordinal = in.u16(ordinals + 2 * i);
            if (ordinal >= functionCount || !in.fits(functions + 4 * ordinal, 4))
                continue;
            const qint64 address = in.u32(functions + 4 * ordinal);
            // With the directory at 0x3000 and a size of 0x200, an address of 0x3120 is forwarder
            // text and 0x1040 is code.
            if (address >= exportRva && address - exportRva < exportSize) {
                const qint64 text = fileOffset(sections, address);
                file.forwardedExports.insert(name, text < 0 ? QString() : in.name(text));
            }
        }
    }

    qint64 descriptor = directoryStart(directoryRva(importDirectory), sections);
    // A 0 from directoryStart skips the loop for a file without imports, while -1 enters it and is
    // reported as damage by the first check.
    for (int i = 0; descriptor != 0; ++i, descriptor += importDescriptorSize) {
        if (descriptor < 0 || !in.fits(descriptor, importDescriptorSize) || i == maxImports)
            return broken(QStringLiteral("the import directory reaches past the end of the file"));
        const qint64 nameRva = in.u32(descriptor + 12);
        if (nameRva == 0 && in.u32(descriptor + 16) == 0)
            break;
        const qint64 nameOffset = fileOffset(sections, nameRva);
        const QString name = nameOffset < 0 ? QString() : in.name(nameOffset);
        if (name.isEmpty())
            return broken(QStringLiteral("an imported DLL's name lies outside the file"));
        file.importedDlls.append(name);

        // The lookup table (or, without one, the address table as stored).
        PeImport imported{name, {}};
        const qint64 lookupRva = in.u32(descriptor) ? in.u32(descriptor) : in.u32(descriptor + 16);
        const QString problem = readFunctionNames(in, sections, lookupRva, file.is64, imported);
        if (!problem.isEmpty())
            return broken(problem);
        file.importsByDll.append(imported);
    }

    // Delay-load descriptors: attributes (bit 0: the fields are RVAs, else
    // addresses in the image), the DLL's name, ..., the name table at 16.
    const qint64 imageBase =
        magic == pe32Magic ? in.u32(optional + 28) : qint64(in.u64(optional + 24));
    // With an image base of 0x10000000, the full address 0x10003040 becomes 0x3040. A zero field
    // stays zero, so that the end of the list and an absent name table are still recognised.
    const auto relative = [&](quint32 attributes, qint64 field) -> qint64 {
        return (attributes & 1u) || field == 0 ? field : field - imageBase;
    };
    file.fileVersion = readFileVersion(in, sections, directoryRva(resourceDirectory));

    descriptor = directoryStart(directoryRva(delayImportDirectory), sections);
    for (int i = 0; descriptor != 0; ++i, descriptor += delayDescriptorSize) {
        if (descriptor < 0 || !in.fits(descriptor, delayDescriptorSize) || i == maxImports)
            return broken(
                QStringLiteral("the delay-load directory reaches past the end of the file"));
        const quint32 attributes = in.u32(descriptor);
        const qint64 nameRva = relative(attributes, in.u32(descriptor + 4));
        if (nameRva == 0)
            break;
        const qint64 nameOffset = fileOffset(sections, nameRva);
        const QString name = nameOffset < 0 ? QString() : in.name(nameOffset);
        if (name.isEmpty())
            return broken(QStringLiteral("a delay-loaded DLL's name lies outside the file"));
        file.delayLoadedDlls.append(name);
        PeImport imported{name, {}};
        const QString problem = readFunctionNames(
            in, sections, relative(attributes, in.u32(descriptor + 16)), file.is64, imported);
        if (!problem.isEmpty())
            return broken(problem);
        file.delayImportsByDll.append(imported);
    }
    return file;
}

} // namespace

PeFile readPeFile(const ByteSource& source)
{
    const Reader in(source);
    PeFile file = readHeaders(in);
    // The budget's message takes the place of a problem readHeaders set; the other fields are left
    // as they are.
    if (in.overBudget())
        file.problem = in.budgetProblem();
    return file;
}

QString peMachineName(quint16 machine)
{
    switch (machine) {
    case 0x014c:
        return QStringLiteral("32-bit x86");
    case 0x8664:
        return QStringLiteral("x86-64");
    case 0xaa64:
        return QStringLiteral("ARM64");
    case 0x01c4:
        return QStringLiteral("ARM");
    }
    // Unknown values are padded to four digits: 0x200 gives "machine 0x0200".
    return QStringLiteral("machine 0x%1").arg(machine, 4, 16, QLatin1Char('0'));
}

// Fixed by how this program was built, not by the machine it runs on: a 32-bit build on 64-bit
// Windows gives 0x014c, which is what a plugin must match to be loaded into it. 0 stands for a
// processor not listed.
quint16 ownPeMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return 0x8664;
#elif defined(Q_PROCESSOR_X86_32)
    return 0x014c;
#elif defined(Q_PROCESSOR_ARM_64)
    return 0xaa64;
#elif defined(Q_PROCESSOR_ARM)
    return 0x01c4;
#else
    return 0;
#endif
}
