#include "PeFile.h"

#include "ByteReader.h"
#include "LoaderRules.h"

#include <QtCore/QVector>

namespace pluginhost {

namespace {

// More than any real DLL imports; a damaged table ends here.
constexpr int maxImports = 4096;
constexpr qint64 maxNames = 1 << 20;
// The resource tree's directories read, each at most this long.
constexpr qint64 maxResourceEntries = 4096;
// How far past VS_VERSIONINFO's start its fixed part is looked for: after
// the header and the key "VS_VERSION_INFO", on a four-byte boundary.
constexpr qint64 fixedFileInfoSearch = 128;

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

FormatProblem aboutDll(FormatProblem problem, const QString& dll)
{
    problem.name = dll;
    return problem;
}

// One DLL's imported names from its lookup table: one entry per function,
// a name's RVA unless the top bit says ordinal.
FormatProblem readFunctionNames(const Reader& in, const QVector<Section>& sections,
                                qint64 lookupRva, int thunkSize, PeImport& imported)
{
    const format::Field thunkField{0, thunkSize, "ImportLookupEntry"};
    qint64 thunk = lookupRva ? fileOffset(sections, lookupRva) : -1;
    for (int n = 0; thunk >= 0; ++n, thunk += thunkSize) {
        if (!in.takeEntry())
            return in.budgetProblem();
        if (!in.fits(thunk, thunkSize) || n == maxNames)
            return aboutDll(damageAt(FormatProblem::ImportedFunctionsOutside, thunk), imported.dll);
        const quint64 value = in.field(thunk, thunkField);
        if (value == 0)
            break;
        if ((value & pe::ordinalFlag(thunkSize)) != 0) {
            imported.ordinals.append(quint16(value & pe::ordinalMask));
            continue;
        }
        const qint64 hintName = fileOffset(sections, qint64(value & pe::hintNameRvaMask));
        const QString function = hintName < 0 ? QString() : in.name(hintName + pe::hintNameOffset);
        if (function.isEmpty())
            return aboutDll(
                damageAt(FormatProblem::ImportedFunctionNameOutside, thunk, thunkField, value),
                imported.dll);
        imported.functions.append(function);
        imported.hints.append(quint16(in.field(hintName, pe::hintField)));
    }
    return FormatProblem();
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
class ResourceTree {
public:
    ResourceTree(const Reader& reader, qint64 treeRoot)
        : in(reader)
        , root(treeRoot)
    {
    }

    // An entry of the directory at `directory` (offset in the tree): by id
    // where `id` is given, else the first; its target, relative to the root.
    qint64 entry(qint64 directory, qint64 id, bool* subdirectory) const
    {
        const qint64 at = root + directory;
        if (!in.fits(at, pe::resourceDirectory.size))
            return -1;
        const auto count = qint64(in.field(at, pe::resourceDirectory.numberOfNamedEntries)) +
                           qint64(in.field(at, pe::resourceDirectory.numberOfIdEntries));
        for (qint64 i = 0; i < qMin(count, maxResourceEntries); ++i) {
            const qint64 entryAt = at + pe::resourceDirectory.size + pe::resourceEntry.size * i;
            if (!in.fits(entryAt, pe::resourceEntry.size))
                return -1;
            if (id >= 0 && in.field(entryAt, pe::resourceEntry.nameOrId) != quint64(id))
                continue;
            const quint64 target = in.field(entryAt, pe::resourceEntry.offsetToData);
            *subdirectory = (target & pe::resourceSubdirectory) != 0;
            return qint64(target & ~quint64(pe::resourceSubdirectory));
        }
        return -1;
    }

private:
    const Reader& in;
    qint64 root;
};

quint64 readFileVersion(const Reader& in, const QVector<Section>& sections, qint64 rva)
{
    const qint64 root = rva ? fileOffset(sections, rva) : -1;
    if (root < 0)
        return 0;
    const ResourceTree tree(in, root);
    bool sub = false;
    const qint64 names = tree.entry(0, pe::rtVersion, &sub);
    if (names < 0 || !sub)
        return 0;
    const qint64 languages = tree.entry(names, -1, &sub);
    if (languages < 0 || !sub)
        return 0;
    const qint64 data = tree.entry(languages, -1, &sub);
    if (data < 0 || sub || !in.fits(root + data, pe::resourceData.size))
        return 0;
    const qint64 info =
        fileOffset(sections, qint64(in.field(root + data, pe::resourceData.dataRva)));
    const auto size = qint64(in.field(root + data, pe::resourceData.dataSize));
    const pe::FixedFileInfoLayout& fixed = pe::fixedFileInfo;
    for (qint64 at = 0; info >= 0 && at + fixed.size <= qMin(size, fixedFileInfoSearch); at += 4) {
        if (!in.fits(info + at, fixed.size) ||
            in.field(info + at, fixed.signature) != pe::fixedFileInfoSignature)
            continue;
        return (in.field(info + at, fixed.fileVersionMs) << 32) |
               in.field(info + at, fixed.fileVersionLs);
    }
    return 0;
}

PeFile broken(const FormatProblem& problem)
{
    PeFile file;
    file.problem = problem;
    return file;
}

// The optional header's data directories: where each table lies, 0 for
// one the file does not have.
class DataDirectories {
public:
    DataDirectories(const Reader& reader, qint64 first, quint32 count, qint64 optionalEnd)
        : in(reader)
        , firstEntry(first)
        , entries(count)
        , end(optionalEnd)
    {
    }

    qint64 rva(qint64 index) const { return value(index, pe::dataDirectory.virtualAddress); }
    qint64 size(qint64 index) const { return value(index, pe::dataDirectory.directorySize); }
    // Where the entry's address lies in the file.
    qint64 entry(qint64 index) const { return firstEntry + index * pe::dataDirectory.size; }

private:
    qint64 value(qint64 index, const format::Field& field) const
    {
        if (qint64(entries) <= index || entry(index) + pe::dataDirectory.size > end)
            return 0;
        return qint64(in.field(entry(index), field));
    }

    const Reader& in;
    qint64 firstEntry;
    quint32 entries;
    qint64 end;
};

// The section table after the optional header: each section's raw data
// lies inside the file.
FormatProblem readSectionTable(const Reader& in, qint64 table, qint64 count,
                               QVector<Section>& sections)
{
    RecordBytes raw;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 header = table + i * pe::sectionHeader.size;
        const pe::SectionHeader read =
            pe::decodeSectionHeader(in.record(header, pe::sectionHeader.size, raw.bytes));
        const Section section{read.virtualAddress, read.virtualSize, read.pointerToRawData,
                              read.sizeOfRawData};
        if (section.rawSize != 0 && !in.fits(section.rawOffset, section.rawSize)) {
            // The start where it lies past the end, else the size.
            const bool startsPast = !in.fits(section.rawOffset, 0);
            FormatProblem problem = damageAt(
                FormatProblem::PeSectionPastTheEnd, header,
                startsPast ? pe::sectionHeader.pointerToRawData : pe::sectionHeader.sizeOfRawData,
                startsPast ? read.pointerToRawData : read.sizeOfRawData);
            problem.index = i + 1;
            return problem;
        }
        sections.append(section);
    }
    return FormatProblem();
}

// The export address table where it lies inside the file: its entries
// whose address lies inside the export directory are forwarders, whose
// address holds "DLL.Function" text, not code.
void readExportAddresses(const Reader& in, const QVector<Section>& sections,
                         const pe::ExportDirectory& read, qint64 exportRva, qint64 exportSize,
                         qint64 ordinalBase, PeExports& exports)
{
    const qint64 count = read.addressTableEntries;
    const qint64 functions = fileOffset(sections, read.exportAddressTable);
    if (count > maxNames ||
        (count > 0 && (functions < 0 || !in.fits(functions, count * pe::exportAddressSize))))
        return;
    const format::Field exportAddress{0, int(pe::exportAddressSize), "ExportRVA"};
    QHash<int, QString> forwarders;
    for (qint64 index = 0; index < count; ++index) {
        const auto address =
            qint64(in.field(functions + pe::exportAddressSize * index, exportAddress));
        if (address >= exportRva && address - exportRva < exportSize) {
            const qint64 text = fileOffset(sections, address);
            forwarders.insert(int(index), text < 0 ? QString() : in.name(text));
        }
    }
    exports.setAddresses(quint32(ordinalBase), count, forwarders);
}

// The export directory: the names, each with its entry of the ordinal
// table, and the address table they lead to.
FormatProblem readExports(const Reader& in, const QVector<Section>& sections,
                          const DataDirectories& directories, PeFile& file)
{
    const qint64 exportRva = directories.rva(pe::directoryExport);
    if (exportRva == 0)
        return FormatProblem();
    const qint64 directory = fileOffset(sections, exportRva);
    if (directory < 0 || !in.fits(directory, pe::exportDirectory.size))
        return damageAt(FormatProblem::ExportDirectoryOutside,
                        directories.entry(pe::directoryExport), pe::dataDirectory.virtualAddress,
                        quint64(exportRva));
    RecordBytes raw;
    const pe::ExportDirectory read =
        pe::decodeExportDirectory(in.record(directory, pe::exportDirectory.size, raw.bytes));
    const qint64 nameCount = read.numberOfNamePointers;
    const qint64 names = nameCount ? fileOffset(sections, read.namePointerTable) : 0;
    // The table's place where it lies outside every section, else its count.
    if (names < 0)
        return damageAt(FormatProblem::ExportNamesOutside, directory,
                        pe::exportDirectory.namePointerTable, read.namePointerTable);
    if (nameCount > maxNames || !in.fits(names, nameCount * pe::namePointerSize))
        return damageAt(FormatProblem::ExportNamesOutside, directory,
                        pe::exportDirectory.numberOfNamePointers, quint64(nameCount));
    const qint64 ordinals = fileOffset(sections, read.ordinalTable);
    const format::Field namePointer{0, int(pe::namePointerSize), "NamePointer"};
    const format::Field ordinal{0, int(pe::ordinalSize), "Ordinal"};
    for (qint64 i = 0; i < nameCount; ++i) {
        const qint64 pointer = names + i * pe::namePointerSize;
        if (!in.takeEntry())
            return in.budgetProblem();
        const quint64 nameRva = in.field(pointer, namePointer);
        const qint64 nameOffset = fileOffset(sections, qint64(nameRva));
        qint64 length = 0;
        if (nameOffset < 0 || !in.stringLength(nameOffset, in.length(), &length) || length == 0)
            return damageAt(FormatProblem::ExportNameOutside, pointer, namePointer, nameRva);
        const qint64 ordinalAt = ordinals + pe::ordinalSize * i;
        const int index = ordinals >= 0 && in.fits(ordinalAt, pe::ordinalSize)
                              ? int(in.field(ordinalAt, ordinal))
                              : -1;
        file.exports.append(nameOffset, index, [&] { return in.bytes(nameOffset, length); });
    }
    readExportAddresses(in, sections, read, exportRva, directories.size(pe::directoryExport),
                        qint64(in.field(directory, pe::exportDirectory.ordinalBase)), file.exports);
    return FormatProblem();
}

// The two directories of imported DLLs: those loaded with the file, and
// those loaded on first use.
enum class ImportKind { WithTheFile, Delayed };

struct ImportDescriptor {
    qint64 nameRva;
    qint64 lookupRva;
    bool last; // the entry that ends the directory
};

// As Windows' loader reads the import directory, the first descriptor with
// no name or no address table ends it; the lookup table is read where
// there is one, else the address table. A delay-load descriptor's fields
// are RVAs where its attributes say so, else addresses in the image; no
// name ends that directory.
ImportDescriptor readDescriptor(const uchar* record, ImportKind kind, qint64 imageBase)
{
    if (kind == ImportKind::WithTheFile) {
        const pe::ImportDescriptor read = pe::decodeImportDescriptor(record);
        return {read.name,
                read.importLookupTable ? read.importLookupTable : read.importAddressTable,
                read.name == 0 || read.importAddressTable == 0};
    }
    const pe::DelayImportDescriptor read = pe::decodeDelayImportDescriptor(record);
    // An address less the image's base, in the word's unsigned arithmetic
    // as the machine subtracts: a base past the address wraps, it does not
    // overflow.
    const auto relative = [&](qint64 field) -> qint64 {
        return (read.attributes & pe::delayAttributeRvaBased) || field == 0
                   ? field
                   : qint64(quint64(field) - quint64(imageBase));
    };
    const qint64 nameRva = relative(read.name);
    return {nameRva, relative(read.importNameTable), nameRva == 0};
}

FormatProblem readImportDirectory(const Reader& in, const QVector<Section>& sections,
                                  const DataDirectories& directories, ImportKind kind,
                                  qint64 imageBase, int thunkSize, QList<PeImport>& imports)
{
    const bool withTheFile = kind == ImportKind::WithTheFile;
    const qint64 index = withTheFile ? pe::directoryImport : pe::directoryDelayImport;
    const qint64 descriptorSize =
        withTheFile ? pe::importDescriptor.size : pe::delayImportDescriptor.size;
    const format::Field& nameField =
        withTheFile ? pe::importDescriptor.name : pe::delayImportDescriptor.name;
    qint64 descriptor = directoryStart(directories.rva(index), sections);
    RecordBytes raw;
    for (int i = 0; descriptor != 0; ++i, descriptor += descriptorSize) {
        if (descriptor < 0 || !in.fits(descriptor, descriptorSize) || i == maxImports)
            return damageAt(withTheFile ? FormatProblem::ImportDirectoryPastTheEnd
                                        : FormatProblem::DelayImportDirectoryPastTheEnd,
                            descriptor < 0 ? directories.entry(index) : descriptor);
        const ImportDescriptor entry =
            readDescriptor(in.record(descriptor, descriptorSize, raw.bytes), kind, imageBase);
        if (entry.last)
            break;
        const qint64 nameOffset = fileOffset(sections, entry.nameRva);
        const QString name = nameOffset < 0 ? QString() : in.name(nameOffset);
        if (name.isEmpty())
            return damageAt(withTheFile ? FormatProblem::ImportedDllNameOutside
                                        : FormatProblem::DelayLoadedDllNameOutside,
                            descriptor, nameField, in.field(descriptor, nameField));
        PeImport imported;
        imported.dll = name;
        FormatProblem problem =
            readFunctionNames(in, sections, entry.lookupRva, thunkSize, imported);
        if (problem)
            return problem;
        imports.append(imported);
    }
    return FormatProblem();
}

PeFile readHeaders(const Reader& in)
{
    if (!in.fits(0, pe::dosHeader.size))
        return broken(damageAt(FormatProblem::DosHeaderCutShort, in.length()));
    const auto signature = qint64(in.field(0, pe::dosHeader.lfanew));
    if (!in.fits(signature, pe::signatureSize + pe::coffHeader.size))
        return broken(damageAt(FormatProblem::PeHeaderPastTheEnd, 0, pe::dosHeader.lfanew,
                               quint64(signature)));
    if (in.field(signature, pe::signatureField) != pe::signature)
        return broken(damageAt(FormatProblem::PeSignatureMissing, signature));

    PeFile file;
    const qint64 coff = signature + pe::signatureSize;
    RecordBytes raw;
    const pe::CoffHeader header =
        pe::decodeCoffHeader(in.record(coff, pe::coffHeader.size, raw.bytes));
    file.machine = header.machine;
    file.isDll = (header.characteristics & pe::fileDll) != 0;
    const qint64 optional = coff + pe::coffHeader.size;
    const qint64 optionalSize = header.sizeOfOptionalHeader;
    const qint64 table = optional + optionalSize;
    if (!in.fits(optional, optionalSize))
        return broken(damageAt(FormatProblem::SectionTablePastTheEnd, coff,
                               pe::coffHeader.sizeOfOptionalHeader, quint64(optionalSize)));
    if (!in.fits(table, qint64(header.numberOfSections) * pe::sectionHeader.size))
        return broken(damageAt(FormatProblem::SectionTablePastTheEnd, coff,
                               pe::coffHeader.numberOfSections, header.numberOfSections));
    QVector<Section> sections;
    FormatProblem problem = readSectionTable(in, table, header.numberOfSections, sections);
    if (problem)
        return broken(problem);

    if (optionalSize < pe::optionalMagic.width)
        return broken(damageAt(FormatProblem::OptionalHeaderMissing, coff,
                               pe::coffHeader.sizeOfOptionalHeader, quint64(optionalSize)));
    const quint64 magic = in.field(optional, pe::optionalMagic);
    if (magic != pe::pe32Magic && magic != pe::pe32PlusMagic)
        return broken(damageAt(FormatProblem::OptionalHeaderOfNoKnownKind, optional,
                               pe::optionalMagic, magic));
    file.is64 = magic == pe::pe32PlusMagic;
    const pe::OptionalHeaderLayout& layout = pe::optionalHeader(file.is64);
    if (layout.dataDirectories > optionalSize)
        return broken(damageAt(FormatProblem::OptionalHeaderCutShort, coff,
                               pe::coffHeader.sizeOfOptionalHeader, quint64(optionalSize)));
    const pe::OptionalHeader read =
        pe::decodeOptionalHeader(in.record(optional, layout.dataDirectories, raw.bytes), layout);
    const DataDirectories directories(in, optional + layout.dataDirectories,
                                      read.numberOfRvaAndSizes, optional + optionalSize);
    file.linkerMajor = read.majorLinkerVersion;
    file.linkerMinor = read.minorLinkerVersion;
    const auto imageBase = qint64(read.imageBase);

    problem = readExports(in, sections, directories, file);
    if (!problem)
        problem = readImportDirectory(in, sections, directories, ImportKind::WithTheFile, imageBase,
                                      layout.thunkSize, file.imports);
    file.fileVersion = readFileVersion(in, sections, directories.rva(pe::directoryResource));
    if (!problem)
        problem = readImportDirectory(in, sections, directories, ImportKind::Delayed, imageBase,
                                      layout.thunkSize, file.delayImports);
    return problem ? broken(problem) : file;
}

QStringList dllsOf(const QList<PeImport>& imports)
{
    QStringList dlls;
    for (const PeImport& imported : imports)
        dlls << imported.dll;
    return dlls;
}

} // namespace

QStringList PeFile::importedDlls() const
{
    return dllsOf(imports);
}

QStringList PeFile::delayLoadedDlls() const
{
    return dllsOf(delayImports);
}

PeFile readPeBytes(const ByteSource& source)
{
    const Reader in(source);
    PeFile file = readHeaders(in);
    if (in.overBudget())
        file.problem = in.budgetProblem();
    return file;
}

} // namespace pluginhost
