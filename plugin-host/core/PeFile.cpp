#include "PeFile.h"

#include "ByteReader.h"
#include "LoaderRules.h"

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
        const qint64 count = qint64(in.u16(root + directory + 12)) + in.u16(root + directory + 14);
        for (qint64 i = 0; i < qMin<qint64>(count, 4096); ++i) {
            const qint64 at = root + directory + 16 + 8 * i;
            if (!in.fits(at, 8))
                return -1;
            if (id >= 0 && in.u32(at) != quint32(id))
                continue;
            const quint32 target = in.u32(at + 4);
            *subdirectory = (target & 0x80000000u) != 0;
            return target & 0x7fffffffu;
        }
        return -1;
    };
    bool sub = false;
    const qint64 names = entry(0, versionResource, &sub);
    if (names < 0 || !sub)
        return 0;
    const qint64 languages = entry(names, -1, &sub);
    if (languages < 0 || !sub)
        return 0;
    const qint64 data = entry(languages, -1, &sub);
    if (data < 0 || sub || !in.fits(root + data, 8))
        return 0;
    const qint64 info = fileOffset(sections, in.u32(root + data));
    const qint64 size = in.u32(root + data + 4);
    // The fixed part sits after the header and the key "VS_VERSION_INFO",
    // on a four-byte boundary.
    for (qint64 at = 0; info >= 0 && at + 16 <= qMin<qint64>(size, 128); at += 4) {
        if (!in.fits(info + at, 16) || in.u32(info + at) != fixedFileInfoSignature)
            continue;
        return (quint64(in.u32(info + at + 8)) << 32) | in.u32(info + at + 12);
    }
    return 0;
}

PeFile broken(const QString& problem)
{
    PeFile file;
    file.problem = problem;
    return file;
}

// The optional header's data directories: where each table lies, 0 for
// one the file does not have.
class DataDirectories {
public:
    DataDirectories(const Reader& reader, qint64 countField, qint64 optionalEnd)
        : in(reader)
        , first(countField + 4)
        , count(reader.u32(countField))
        , end(optionalEnd)
    {
    }

    qint64 rva(qint64 index) const { return field(index, 0); }
    qint64 size(qint64 index) const { return field(index, 4); }

private:
    qint64 field(qint64 index, qint64 offset) const
    {
        const qint64 entry = first + index * dataDirectorySize;
        if (qint64(count) <= index || entry + dataDirectorySize > end)
            return 0;
        return in.u32(entry + offset);
    }

    const Reader& in;
    qint64 first;
    quint32 count;
    qint64 end;
};

// The section table after the optional header: each section's raw data
// lies inside the file.
QString readSectionTable(const Reader& in, qint64 table, qint64 count, QVector<Section>& sections)
{
    for (qint64 i = 0; i < count; ++i) {
        const qint64 header = table + i * sectionHeaderSize;
        const Section section{in.u32(header + 12), in.u32(header + 8), in.u32(header + 20),
                              in.u32(header + 16)};
        if (section.rawSize != 0 && !in.fits(section.rawOffset, section.rawSize))
            return QStringLiteral("section %1 reaches past the end of the file").arg(i + 1);
        sections.append(section);
    }
    return QString();
}

// The export directory: the names, and which of them forward to another
// DLL. A name whose address lies inside the export directory is a
// forwarder: the address holds "DLL.Function" text, not code.
QString readExports(const Reader& in, const QVector<Section>& sections,
                    const DataDirectories& directories, PeFile& file)
{
    const qint64 exportRva = directories.rva(exportDirectory);
    if (exportRva == 0)
        return QString();
    const qint64 directory = fileOffset(sections, exportRva);
    if (directory < 0 || !in.fits(directory, 40))
        return QStringLiteral("the export directory lies outside the file");
    const qint64 nameCount = in.u32(directory + 24);
    const qint64 names = nameCount ? fileOffset(sections, in.u32(directory + 32)) : 0;
    if (nameCount > maxNames || names < 0 || !in.fits(names, nameCount * 4))
        return QStringLiteral("the export name table lies outside the file");
    const qint64 exportSize = directories.size(exportDirectory);
    const qint64 functionCount = in.u32(directory + 20);
    const qint64 functions = fileOffset(sections, in.u32(directory + 28));
    const qint64 ordinals = fileOffset(sections, in.u32(directory + 36));
    for (qint64 i = 0; i < nameCount; ++i) {
        if (!in.takeEntry())
            return QStringLiteral("the export tables hold more entries than the file");
        const qint64 nameOffset = fileOffset(sections, in.u32(names + i * 4));
        qint64 length = 0;
        if (nameOffset < 0 || !in.stringLength(nameOffset, in.length(), &length) || length == 0)
            return QStringLiteral("an exported name lies outside the file");
        // A name many entries share is copied once.
        if (!file.exports.appendRead(nameOffset))
            file.exports.append(in.bytes(nameOffset, length), nameOffset);
        if (ordinals < 0 || functions < 0 || !in.fits(ordinals + 2 * i, 2))
            continue;
        const qint64 ordinal = in.u16(ordinals + 2 * i);
        if (ordinal >= functionCount || !in.fits(functions + 4 * ordinal, 4))
            continue;
        const qint64 address = in.u32(functions + 4 * ordinal);
        if (address >= exportRva && address - exportRva < exportSize) {
            const qint64 text = fileOffset(sections, address);
            // As text once per name, however many entries share it.
            file.forwardedExports.insert(in.name(nameOffset), text < 0 ? QString() : in.name(text));
        }
    }
    return QString();
}

// The two directories of imported DLLs: those loaded with the file, and
// those loaded on first use.
enum class ImportKind { WithTheFile, Delayed };

struct ImportDescriptor {
    qint64 nameRva;
    qint64 lookupRva;
    bool last; // the entry that ends the directory
};

// An import descriptor names the DLL at 12, its lookup table at 0 and its
// address table at 16 (read where there is no lookup table); as Windows'
// loader reads the directory, the first with no name or no address table
// ends it. A delay-load descriptor holds
// its attributes (bit 0: the fields are RVAs, else addresses in the
// image), the DLL's name at 4 and its name table at 16; no name ends it.
ImportDescriptor readDescriptor(const Reader& in, qint64 at, ImportKind kind, qint64 imageBase)
{
    if (kind == ImportKind::WithTheFile) {
        const qint64 nameRva = in.u32(at + 12);
        const qint64 addresses = in.u32(at + 16);
        return {nameRva, in.u32(at) ? qint64(in.u32(at)) : addresses,
                nameRva == 0 || addresses == 0};
    }
    const quint32 attributes = in.u32(at);
    const auto relative = [&](qint64 field) -> qint64 {
        return (attributes & 1u) || field == 0 ? field : field - imageBase;
    };
    const qint64 nameRva = relative(in.u32(at + 4));
    return {nameRva, relative(in.u32(at + 16)), nameRva == 0};
}

QString readImportDirectory(const Reader& in, const QVector<Section>& sections, qint64 rva,
                            ImportKind kind, qint64 imageBase, bool is64, QStringList& dlls,
                            QList<PeImport>& imports)
{
    const bool withTheFile = kind == ImportKind::WithTheFile;
    const qint64 descriptorSize = withTheFile ? importDescriptorSize : delayDescriptorSize;
    qint64 descriptor = directoryStart(rva, sections);
    for (int i = 0; descriptor != 0; ++i, descriptor += descriptorSize) {
        if (descriptor < 0 || !in.fits(descriptor, descriptorSize) || i == maxImports)
            return withTheFile
                       ? QStringLiteral("the import directory reaches past the end of the file")
                       : QStringLiteral("the delay-load directory reaches past the end of the "
                                        "file");
        const ImportDescriptor entry = readDescriptor(in, descriptor, kind, imageBase);
        if (entry.last)
            break;
        const qint64 nameOffset = fileOffset(sections, entry.nameRva);
        const QString name = nameOffset < 0 ? QString() : in.name(nameOffset);
        if (name.isEmpty())
            return withTheFile ? QStringLiteral("an imported DLL's name lies outside the file")
                               : QStringLiteral("a delay-loaded DLL's name lies outside the file");
        dlls.append(name);
        PeImport imported{name, {}};
        QString problem = readFunctionNames(in, sections, entry.lookupRva, is64, imported);
        if (!problem.isEmpty())
            return problem;
        imports.append(imported);
    }
    return QString();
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
    QString problem = readSectionTable(in, table, sectionCount, sections);
    if (!problem.isEmpty())
        return broken(problem);

    if (optionalSize < 2)
        return broken(QStringLiteral("the optional header is missing"));
    const quint16 magic = in.u16(optional);
    if (magic != pe32Magic && magic != pe32PlusMagic)
        return broken(QStringLiteral("the optional header is of no known kind"));
    file.is64 = magic == pe32PlusMagic;
    const qint64 countField = optional + (magic == pe32Magic ? 92 : 108);
    if (countField + 4 > optional + optionalSize)
        return broken(QStringLiteral("the optional header is cut short"));
    const DataDirectories directories(in, countField, optional + optionalSize);
    file.linkerMajor = in.u8(optional + 2);
    file.linkerMinor = in.u8(optional + 3);
    const qint64 imageBase =
        magic == pe32Magic ? in.u32(optional + 28) : qint64(in.u64(optional + 24));

    problem = readExports(in, sections, directories, file);
    if (problem.isEmpty())
        problem = readImportDirectory(in, sections, directories.rva(importDirectory),
                                      ImportKind::WithTheFile, imageBase, file.is64,
                                      file.importedDlls, file.importsByDll);
    file.fileVersion = readFileVersion(in, sections, directories.rva(resourceDirectory));
    if (problem.isEmpty())
        problem = readImportDirectory(in, sections, directories.rva(delayImportDirectory),
                                      ImportKind::Delayed, imageBase, file.is64,
                                      file.delayLoadedDlls, file.delayImportsByDll);
    return problem.isEmpty() ? file : broken(problem);
}

} // namespace

PeFile readPeFile(const ByteSource& source)
{
    const Reader in(source);
    PeFile file = readHeaders(in);
    if (in.overBudget())
        file.problem = in.budgetProblem();
    return file;
}

QString peMachineName(quint16 machine)
{
    switch (machine) {
    case peMachineX86:
        return QStringLiteral("32-bit x86");
    case 0x8664:
        return QStringLiteral("x86-64");
    case 0xaa64:
        return QStringLiteral("ARM64");
    case 0x01c4:
        return QStringLiteral("ARM");
    }
    return QStringLiteral("machine 0x%1").arg(machine, 4, 16, QLatin1Char('0'));
}

quint16 ownPeMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return 0x8664;
#elif defined(Q_PROCESSOR_X86_32)
    return peMachineX86;
#elif defined(Q_PROCESSOR_ARM_64)
    return 0xaa64;
#elif defined(Q_PROCESSOR_ARM)
    return 0x01c4;
#else
    return 0;
#endif
}
