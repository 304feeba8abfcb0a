/*
 * Builds a small PE image in memory from a PeSpec, with one section for exports, imports and data.
 * The section is composed first, because the headers state its size and the addresses of its
 * directories. Tables are reserved as zeros and patched by offset once the text they point at is
 * written, so appending never moves what is already placed. An offset into the section becomes an
 * RVA by adding 0x1000 and a file offset by adding 0x200. The bytes come back with a layout of
 * file offsets, by which a test finds a record to damage.
 */
#include "PeBuilder.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 peHeaderAt = 0x80;
// The headers must end at or before this offset, since the gap up to it is filled with zeros. For
// PE32+ they take 0x80 + 4 + 20 + 240 + 40 = 432 bytes, which leaves 80 of the 512.
constexpr qint64 sectionFileOffset = 0x200;
constexpr quint32 sectionRva = 0x1000;
constexpr int directoryEntries = 16;
constexpr int exportDirectory = 0;
constexpr int importDirectory = 1;
constexpr int delayImportDirectory = 13;
constexpr qint64 descriptorSize = 20;      // an import descriptor
constexpr qint64 delayDescriptorSize = 32; // a delay-load descriptor

// The zero defaults stand for a directory the image does not have; buildPe() writes such entries
// out as they are.
struct Directory {
    quint32 rva = 0;
    quint32 size = 0;
};

// The section's contents, addressed by RVA as the image will be.
class SectionWriter : public ByteWriter {
public:
    // The address the next appended byte will get, so it must be taken before writing. Right after
    // a 40-byte export directory it is 0x1028.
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
        // Keeps the next entry on an even address, which the 16-bit hint in front of an imported
        // name needs.
        alignTo(2);
        strings.insert(text, at);
        return at;
    }
    // An imported name after its two-byte hint.
    quint32 hintAndName(const QString& function)
    {
        const auto known = hints.constFind(function);
        if (known != hints.constEnd())
            return known.value();
        const quint32 at = rva();
        u16(0);
        this->text(function.toUtf8());
        u8(0);
        alignTo(2);
        hints.insert(function, at);
        return at;
    }

private:
    // Kept apart from the hints: a function both exported and imported needs two addresses, one of
    // the bare text and one of the hint before it.
    QHash<QString, quint32> strings;
    QHash<QString, quint32> hints;
};

// Has to run before anything else writes strings. A forwarder's text already written elsewhere
// would be shared from there, outside the directory's range, and its address would then read as
// code.
void writeExports(const PeSpec& spec, SectionWriter& out, Directory& directory)
{
    const qint64 start = out.size();
    const qint64 count = spec.exports.size();
    out.zeros(40);
    const quint32 name = out.string(spec.name);
    out.alignTo(4);
    const qint64 functions = out.size();
    out.zeros(4 * count);
    const qint64 names = out.size();
    out.zeros(4 * count);
    // Entry j of the name and ordinal tables is export byName[j].
    QVector<int> byName(static_cast<int>(count));
    std::iota(byName.begin(), byName.end(), 0);
    // Exports given as qt_plugin_instance, qt_plugin_query_metadata, Forwarded sort to byName {2,
    // 0, 1}, since 'F' comes before 'q'. Unsorted, the table keeps the spec's order, on which a
    // binary search can miss names.
    if (spec.sortedNames)
        std::stable_sort(byName.begin(), byName.end(), [&spec](int a, int b) {
            // Names one string shares are equal at once, however long.
            const QString& first = spec.exports.at(a).name;
            const QString& second = spec.exports.at(b).name;
            return first.constData() != second.constData() && first < second;
        });
    const qint64 ordinals = out.size();
    // These are indexes into the address table, without the ordinal base: the third export is
    // stored as 2 and has ordinal 3. Entries are 16 bits wide, so an index must not pass 65535.
    for (const int index : byName)
        out.u16(quint64(index));
    for (int j = 0; j < byName.size(); ++j)
        out.patch(names + 4 * qint64(j), out.string(spec.exports.at(byName.at(j)).name), 4);
    for (int i = 0; i < spec.exports.size(); ++i) {
        // A forwarded export's address points at its "DLL.Function" text,
        // which lies inside the export directory's range.
        const QString& forward = spec.exports.at(i).forwardedTo;
        // An ordinary export gets a made-up address, 0x2000 plus its index, with no code behind
        // it. It must lie outside the export directory's range, or it would be taken for a
        // forwarder.
        out.patch(functions + 4 * qint64(i),
                  forward.isEmpty() ? 0x2000u + quint32(i) : out.string(forward), 4);
    }
    // Fields of the 40-byte export directory, by offset. The flags, time stamp and version before
    // offset 12 stay zero.
    out.patch(start + 12, name, 4);
    out.patch(start + 16, 1, 4); // ordinal base
    out.patch(start + 20, quint64(count), 4);
    out.patch(start + 24, quint64(count), 4);
    out.patch(start + 28, out.rvaOf(functions), 4);
    out.patch(start + 32, out.rvaOf(names), 4);
    out.patch(start + 36, out.rvaOf(ordinals), 4);
    // The size is taken last, so that the range covers the tables, the names and the forwarders'
    // text.
    directory = {out.rvaOf(start), quint32(out.size() - start)};
}

// One DLL's lookup table and address table (the same entries), its names
// and the DLL's name; where each went is patched into its descriptor.
void writeImportTables(const PeSpec& spec, const PeImportSpec& import, SectionWriter& out,
                       qint64 descriptor, qint64* lookupTable)
{
    const int thunkSize = spec.pe32Plus ? 8 : 4;
    const qint64 thunk = thunkSize;
    // The top bit of an entry tells an ordinal from a name. An entry for a name holds the RVA of
    // its hint, with that bit clear.
    const quint64 ordinalFlag = spec.pe32Plus ? (quint64(1) << 63) : (quint64(1) << 31);
    const qint64 count = import.functions.size() + import.ordinals.size();
    out.alignTo(8);
    const qint64 lookup = out.size();
    // The extra zero entry ends the table. One ordinal and two names in PE32+ make 4 entries of 8
    // bytes, 32 bytes for each of the two tables.
    out.zeros(thunk * (count + 1));
    const qint64 addresses = out.size();
    out.zeros(thunk * (count + 1));
    for (int i = 0; i < import.ordinals.size(); ++i) {
        for (qint64 table : {lookup, addresses})
            out.patch(table + thunk * i, ordinalFlag | import.ordinals.at(i), thunkSize);
    }
    for (int i = 0; i < import.functions.size(); ++i) {
        const quint32 hint = out.hintAndName(import.functions.at(i));
        // Ordinals fill the first slots, so with one ordinal the first name goes into slot 1.
        const int slot = import.ordinals.size() + i;
        for (qint64 table : {lookup, addresses})
            out.patch(table + thunk * slot, hint, thunkSize);
    }
    const quint32 name = out.string(import.dll);
    // Both kinds of descriptor hold the same three addresses at different offsets, and the order
    // of the two tables is swapped. Fields not patched here stay zero.
    if (import.delayLoaded) {
        out.patch(descriptor + 0, 1, 4); // attributes: RVAs
        out.patch(descriptor + 4, name, 4);
        out.patch(descriptor + 12, out.rvaOf(addresses), 4);
        out.patch(descriptor + 16, out.rvaOf(lookup), 4);
    } else {
        out.patch(descriptor + 0, out.rvaOf(lookup), 4);
        out.patch(descriptor + 12, name, 4);
        out.patch(descriptor + 16, out.rvaOf(addresses), 4);
    }
    // Keeps the first table's offset. Zero can mean "not set yet", because the descriptors lie
    // before any lookup table.
    if (lookupTable && *lookupTable == 0)
        *lookupTable = lookup;
}

} // namespace

BuiltPe buildPe(const PeSpec& spec)
{
    BuiltPe built;
    PeLayout& layout = built.layout;
    Directory directories[directoryEntries];

    SectionWriter section;
    if (!spec.exports.isEmpty())
        writeExports(spec, section, directories[exportDirectory]);
    QList<const PeImportSpec*> direct;
    QList<const PeImportSpec*> delayed;
    // The lists point into spec.imports, which stays alive and unchanged for the whole call.
    for (const PeImportSpec& import : spec.imports)
        (import.delayLoaded ? delayed : direct).append(&import);
    section.alignTo(4);
    const qint64 descriptors = section.size();
    if (!direct.isEmpty()) {
        // Descriptors must follow one another without gaps, so the whole array is reserved before
        // any DLL's tables are appended. The extra zero one ends it: two DLLs take 3 * 20 = 60
        // bytes.
        section.zeros(descriptorSize * (direct.size() + 1));
        directories[importDirectory] = {section.rvaOf(descriptors),
                                        quint32(descriptorSize * (direct.size() + 1))};
    }
    const qint64 delayDescriptors = section.size();
    if (!delayed.isEmpty()) {
        section.zeros(delayDescriptorSize * (delayed.size() + 1));
        directories[delayImportDirectory] = {section.rvaOf(delayDescriptors),
                                             quint32(delayDescriptorSize * (delayed.size() + 1))};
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
    // Pads the raw data to the file alignment declared in the optional header.
    section.alignTo(0x200);

    ByteWriter out;
    out.text(QByteArray("MZ"));
    out.zeros(0x3c - 2);
    // The field at 0x3c, which tells a reader where the PE signature starts.
    out.u32(peHeaderAt);
    out.zeros(peHeaderAt - out.size());
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    out.text(QByteArray("PE\0\0", 4));
    // The fixed part, including the directory count, and then 16 directories of 8 bytes: 240 bytes
    // for PE32+, 224 for PE32.
    const qint64 optionalSize =
        spec.pe32Plus ? 112 + 8 * directoryEntries : 96 + 8 * directoryEntries;
    layout.coffHeader = out.size();
    out.u16(spec.machine);
    out.u16(1); // one section
    out.u32(0);
    out.u32(0);
    out.u32(0);
    out.u16(quint64(optionalSize));
    // Executable image, and a DLL where it is one; 32-bit machine for PE32.
    out.u16(0x0002u | (spec.pe32Plus ? 0x0020u : 0x0100u) | (spec.dll ? 0x2000u : 0u));

    layout.optionalHeader = out.size();
    out.u16(spec.pe32Plus ? 0x20b : 0x10b);
    out.u8(spec.linkerMajor); // the linker's version
    out.u8(spec.linkerMinor);
    out.zeros(28);                                 // sizes, entry point, bases
    out.u32(sectionRva);                           // section alignment
    out.u32(0x200);                                // file alignment
    out.zeros(16);                                 // versions
    out.u32(sectionRva + quint32(section.size())); // size of image
    out.u32(sectionFileOffset);                    // size of headers
    // The stack and heap sizes in this stretch are four fields of 8 bytes in PE32+ and of 4 in
    // PE32, hence 16 bytes more.
    out.zeros(spec.pe32Plus ? 44 : 28);
    layout.directoryCount = out.size();
    Q_ASSERT(layout.directoryCount - layout.optionalHeader == (spec.pe32Plus ? 108 : 92));
    out.u32(directoryEntries);
    for (const Directory& directory : directories) {
        out.u32(directory.rva);
        out.u32(directory.size);
    }

    layout.sectionTable = out.size();
    out.text(QByteArray(".rdata\0\0", 8));
    out.u32(quint64(section.size())); // virtual size
    out.u32(sectionRva);
    out.u32(quint64(section.size())); // raw size
    out.u32(sectionFileOffset);
    out.zeros(12);
    out.u32(0x40000040u); // initialised data, readable
    out.zeros(sectionFileOffset - out.size());

    layout.section = out.size();
    // File offsets from here on, with 0 for a record the image lacks. The exports were written
    // first, so their directory is the very start of the section.
    layout.exportDirectory = spec.exports.isEmpty() ? 0 : layout.section;
    layout.importDirectory = direct.isEmpty() ? 0 : layout.section + descriptors;
    layout.firstLookupTable = firstLookup ? layout.section + firstLookup : 0;
    layout.delayImportDirectory = delayed.isEmpty() ? 0 : layout.section + delayDescriptors;
    out.text(section.data());
    built.bytes = out.data();
    return built;
}
