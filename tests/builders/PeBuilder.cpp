/*
 * Builds a PE image in memory from a spec, in two passes. The single section is composed first, in
 * a SectionWriter that hands out RVAs: the export directory, then the import and delay-load
 * descriptors, their thunk tables and names, and last the spec's raw data. Only then are the
 * headers written into a second writer, since the data directories and section header need
 * addresses and sizes the first pass yields. The section's bytes are appended at their fixed file
 * offset, and every section offset kept for the layout is turned into a file offset.
 */
#include "PeBuilder.h"

#include "PeFormat.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <algorithm>
#include <numeric>

namespace {

// The headers must end at or before sectionFileOffset, because the gap up to it is filled with
// zeros. With 16 directories a PE32+ file uses 128 + 4 + 20 + 240 + 40 = 432 of the 512 bytes.
constexpr qint64 peHeaderAt = 0x80;
constexpr qint64 sectionFileOffset = 0x200;
// Doubles as the section alignment in the optional header. A byte at section offset 0x40 has RVA
// 0x1040 and file offset 0x240.
constexpr quint32 sectionRva = 0x1000;
constexpr qint64 fileAlignment = 0x200;

// Both fields stay zero for a directory the spec doesn't call for, which is how PE marks one as
// absent.
struct Directory {
    quint32 rva = 0;
    quint32 size = 0;
};

// The section's contents, addressed by RVA as the image will be.
class SectionWriter : public ByteWriter {
public:
    // The address the next byte written will get, so it has to be read before writing the thing it
    // should point at.
    quint32 rva() const { return sectionRva + quint32(size()); }
    quint32 rvaOf(qint64 at) const { return sectionRva + quint32(at); }
    // Each name once, as a linker writes it: entries naming the same
    // string share its address.
    quint32 string(const QString& text)
    {
        const auto known = strings.constFind(text);
        if (known != strings.constEnd())
            return known.value();
        const quint32 at = rva();
        this->text(text.toUtf8());
        u8(0);
        // Keeps the next item on an even offset: "AB" and its terminator take three bytes and one
        // of padding, while "F" needs none.
        alignTo(2);
        strings.insert(text, at);
        return at;
    }
    // An imported name after its hint; entries of one name and hint share it.
    quint32 hintAndName(const QString& function, quint16 hint)
    {
        // The hint goes first because its digits can't contain a space, so the first space always
        // ends it and two different pairs can't produce the same key.
        const QString key = QString::number(hint) + QLatin1Char(' ') + function;
        const auto known = hints.constFind(key);
        if (known != hints.constEnd())
            return known.value();
        const quint32 at = rva();
        u16(hint);
        this->text(function.toUtf8());
        u8(0);
        alignTo(2);
        hints.insert(key, at);
        return at;
    }

private:
    QHash<QString, quint32> strings;
    QHash<QString, quint32> hints;
};

// Returns where the name pointer table starts in the section.
qint64 writeExports(const PeSpec& spec, SectionWriter& out, Directory& directory)
{
    const pe::ExportDirectoryLayout& e = pe::exportDirectory;
    const qint64 start = out.record(e.size);
    const qint64 count = spec.exports.size();
    const quint32 name = out.string(spec.name);
    out.alignTo(4);
    // The two tables of 4-byte entries come before the 2-byte ordinals, so one alignment serves
    // all three. Three exports take 12, 12 and 6 bytes.
    const qint64 functions = out.record(pe::exportAddressSize * count);
    const qint64 names = out.record(pe::namePointerSize * count);
    // Entry j of the name and ordinal tables is export byName[j].
    QVector<int> byName(static_cast<int>(count));
    // Sorting indices leaves the address table in spec order, so ordinals don't depend on the
    // names. Exports "b", "a" give byName {1, 0}: the name table reads a, b and the ordinal table
    // 1, 0. Equal names keep their spec order.
    std::iota(byName.begin(), byName.end(), 0);
    if (spec.sortedNames)
        std::stable_sort(byName.begin(), byName.end(), [&spec](int a, int b) {
            // Names one string shares are equal at once, however long.
            const QString& first = spec.exports.at(a).name;
            const QString& second = spec.exports.at(b).name;
            return first.constData() != second.constData() && first < second;
        });
    const qint64 ordinals = out.record(pe::ordinalSize * count);
    for (int j = 0; j < byName.size(); ++j) {
        // The stored value is an index into the address table, without ordinalBase added; PE
        // readers add the base themselves to get the public ordinal.
        out.patch(ordinals + pe::ordinalSize * j, quint64(byName.at(j)), int(pe::ordinalSize));
        out.patch(names + pe::namePointerSize * j, out.string(spec.exports.at(byName.at(j)).name),
                  int(pe::namePointerSize));
    }
    for (int i = 0; i < spec.exports.size(); ++i) {
        // A forwarded export's address points at its "DLL.Function" text,
        // which lies inside the export directory's range.
        const QString& forward = spec.exports.at(i).forwardedTo;
        out.patch(functions + pe::exportAddressSize * i,
                  forward.isEmpty() ? 0x2000u + quint32(i) : out.string(forward),
                  int(pe::exportAddressSize));
    }
    out.set(start, e.name, name);
    out.set(start, e.ordinalBase, spec.ordinalBase);
    // Both counts are the same because each export in the spec has an entry in the name table,
    // even a forwarded one.
    out.set(start, e.addressTableEntries, quint64(count));
    out.set(start, e.numberOfNamePointers, quint64(count));
    out.set(start, e.exportAddressTable, out.rvaOf(functions));
    out.set(start, e.namePointerTable, out.rvaOf(names));
    out.set(start, e.ordinalTable, out.rvaOf(ordinals));
    // Taken last, so that the size covers the names and forwarder texts written after the tables.
    // It relies on the exports being first in the section: a string shared with earlier contents
    // would lie before start, outside the range.
    directory = {out.rvaOf(start), quint32(out.size() - start)};
    return names;
}

// One DLL's lookup table and address table (the same entries), its names
// and the DLL's name; where each went is set in its descriptor.
void writeImportTables(const PeSpec& spec, const PeImportSpec& import, SectionWriter& out,
                       qint64 descriptor, qint64* lookupTable)
{
    const int thunkSize = pe::optionalHeader(spec.pe32Plus).thunkSize;
    const quint64 ordinalFlag = pe::ordinalFlag(thunkSize);
    const qint64 count = import.functions.size() + import.ordinals.size();
    out.alignTo(8);
    // One entry more than needed in each table, left unset as the null thunk that ends it. Two
    // functions and one ordinal in PE32+ make 4 entries of 8 bytes, 32 bytes per table.
    const qint64 lookup = out.record(thunkSize * (count + 1));
    const qint64 addresses = out.record(thunkSize * (count + 1));
    // Ordinal imports fill the first slots, marked by the flag bit; names follow them. With two
    // ordinals, the first function lands in slot 2.
    for (int i = 0; i < import.ordinals.size(); ++i) {
        for (qint64 table : {lookup, addresses})
            out.patch(table + qint64(thunkSize) * i, ordinalFlag | import.ordinals.at(i),
                      thunkSize);
    }
    for (int i = 0; i < import.functions.size(); ++i) {
        // The thunk holds the RVA of the hint and name with the ordinal flag clear, which is what
        // tells a reader to import by name.
        const quint32 hint =
            out.hintAndName(import.functions.at(i), spec.hints.value(import.functions.at(i), 0));
        const int slot = import.ordinals.size() + i;
        for (qint64 table : {lookup, addresses})
            out.patch(table + qint64(thunkSize) * slot, hint, thunkSize);
    }
    const quint32 name = out.string(import.dll);
    if (import.delayLoaded) {
        const pe::DelayImportDescriptorLayout& d = pe::delayImportDescriptor;
        out.set(descriptor, d.attributes, pe::delayAttributeRvaBased);
        out.set(descriptor, d.name, name);
        out.set(descriptor, d.importAddressTable, out.rvaOf(addresses));
        out.set(descriptor, d.importNameTable, out.rvaOf(lookup));
    } else {
        const pe::ImportDescriptorLayout& d = pe::importDescriptor;
        out.set(descriptor, d.importLookupTable, out.rvaOf(lookup));
        out.set(descriptor, d.name, name);
        out.set(descriptor, d.importAddressTable, out.rvaOf(addresses));
    }
    // Zero can stand for "not set yet" because the descriptors are reserved ahead of the lookup
    // tables, so none starts at offset 0. Later imports leave the first one's value in place.
    if (lookupTable && *lookupTable == 0)
        *lookupTable = lookup;
}

} // namespace

BuiltPe buildPe(const PeSpec& spec)
{
    BuiltPe built;
    PeLayout& layout = built.layout;
    Directory directories[pe::numberOfDirectories];

    SectionWriter section;
    const qint64 exportNames =
        spec.exports.isEmpty() ? 0 : writeExports(spec, section, directories[pe::directoryExport]);
    QList<const PeImportSpec*> direct;
    QList<const PeImportSpec*> delayed;
    // The lists hold pointers into spec.imports, valid while the caller's spec lives. Each keeps
    // the spec's order, which becomes the descriptor order.
    for (const PeImportSpec& import : spec.imports)
        (import.delayLoaded ? delayed : direct).append(&import);
    section.alignTo(4);
    const qint64 descriptorSize = pe::importDescriptor.size;
    const qint64 delayDescriptorSize = pe::delayImportDescriptor.size;
    const qint64 descriptors = section.size();
    // The whole array is reserved before any thunk table is written, because descriptors must be
    // contiguous: number i is found at descriptors + descriptorSize * i. The extra one stays zero
    // and ends the list, so two imports reserve three descriptors.
    if (!direct.isEmpty()) {
        section.zeros(descriptorSize * (direct.size() + 1));
        directories[pe::directoryImport] = {section.rvaOf(descriptors),
                                            quint32(descriptorSize * (direct.size() + 1))};
    }
    const qint64 delayDescriptors = section.size();
    if (!delayed.isEmpty()) {
        section.zeros(delayDescriptorSize * (delayed.size() + 1));
        directories[pe::directoryDelayImport] = {
            section.rvaOf(delayDescriptors), quint32(delayDescriptorSize * (delayed.size() + 1))};
    }
    qint64 firstLookup = 0;
    for (int i = 0; i < direct.size(); ++i)
        writeImportTables(spec, *direct.at(i), section, descriptors + descriptorSize * i,
                          &firstLookup);
    for (int i = 0; i < delayed.size(); ++i)
        writeImportTables(spec, *delayed.at(i), section, delayDescriptors + delayDescriptorSize * i,
                          nullptr);
    for (const QByteArray& data : spec.data) {
        section.alignTo(4);
        section.text(data);
    }
    // Rounds the raw size up to a multiple of the file alignment before the headers record it;
    // 0x210 bytes become 0x400. Anything added to the section later would escape both.
    section.alignTo(fileAlignment);

    ByteWriter out;
    out.record(pe::dosHeader.size);
    out.set(0, pe::dosHeader.magic, pe::dosSignature);
    out.set(0, pe::dosHeader.lfanew, peHeaderAt);
    out.zeros(peHeaderAt - out.size());
    out.u32(pe::signature);
    const pe::OptionalHeaderLayout& optional = pe::optionalHeader(spec.pe32Plus);
    // The optional header's size runs through its last data directory, so it differs between PE32
    // and PE32+, whose directories start at different offsets.
    const qint64 optionalSize =
        optional.dataDirectories + pe::dataDirectory.size * pe::numberOfDirectories;
    layout.coffHeader = out.record(pe::coffHeader.size);
    out.set(layout.coffHeader, pe::coffHeader.machine, spec.machine);
    out.set(layout.coffHeader, pe::coffHeader.numberOfSections, 1);
    out.set(layout.coffHeader, pe::coffHeader.sizeOfOptionalHeader, quint64(optionalSize));
    // Executable image, and a DLL where it is one; 32-bit machine for PE32.
    out.set(layout.coffHeader, pe::coffHeader.characteristics,
            quint64(pe::fileExecutableImage) |
                (spec.pe32Plus ? pe::fileLargeAddressAware : pe::file32BitMachine) |
                (spec.dll ? quint64(pe::fileDll) : 0u));

    layout.optionalHeader = out.record(optionalSize);
    const qint64 at = layout.optionalHeader;
    out.set(at, optional.magic, spec.pe32Plus ? pe::pe32PlusMagic : pe::pe32Magic);
    out.set(at, optional.majorLinkerVersion, spec.linkerMajor);
    out.set(at, optional.minorLinkerVersion, spec.linkerMinor);
    out.set(at, optional.sectionAlignment, sectionRva);
    out.set(at, optional.fileAlignment, fileAlignment);
    out.set(at, optional.sizeOfImage, sectionRva + quint32(section.size()));
    out.set(at, optional.sizeOfHeaders, sectionFileOffset);
    out.set(at, optional.numberOfRvaAndSizes, pe::numberOfDirectories);
    layout.dataDirectories = at + optional.dataDirectories;
    for (int i = 0; i < pe::numberOfDirectories; ++i) {
        const qint64 entry = layout.dataDirectories + pe::dataDirectory.size * i;
        out.set(entry, pe::dataDirectory.virtualAddress, directories[i].rva);
        out.set(entry, pe::dataDirectory.directorySize, directories[i].size);
    }

    layout.sectionTable = out.record(pe::sectionHeader.size);
    const qint64 header = layout.sectionTable;
    // The name is the section header's first field, eight bytes wide; these six go in one by one
    // and the rest are left as they were.
    const QByteArray name(".rdata");
    for (int i = 0; i < name.size(); ++i)
        out.patch(header + i, uchar(name.at(i)), 1);
    out.set(header, pe::sectionHeader.virtualSize, quint64(section.size()));
    out.set(header, pe::sectionHeader.virtualAddress, sectionRva);
    out.set(header, pe::sectionHeader.sizeOfRawData, quint64(section.size()));
    out.set(header, pe::sectionHeader.pointerToRawData, sectionFileOffset);
    out.set(header, pe::sectionHeader.characteristics, pe::sectionInitializedDataReadable);
    out.zeros(sectionFileOffset - out.size());

    layout.section = out.size();
    // The export directory needs no offset of its own, as it opens the section. The others add
    // theirs to the section's file position, and an absent structure stays 0 instead of pointing
    // at the section's start.
    layout.exportDirectory = spec.exports.isEmpty() ? 0 : layout.section;
    layout.exportNames = spec.exports.isEmpty() ? 0 : layout.section + exportNames;
    layout.importDirectory = direct.isEmpty() ? 0 : layout.section + descriptors;
    layout.firstLookupTable = firstLookup ? layout.section + firstLookup : 0;
    layout.delayImportDirectory = delayed.isEmpty() ? 0 : layout.section + delayDescriptors;
    out.text(section.data());
    built.bytes = out.data();
    return built;
}
