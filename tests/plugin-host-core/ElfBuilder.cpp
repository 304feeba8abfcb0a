/*
 * Builds a small ELF shared-object image in memory from an ElfSpec, for tests that need a file
 * with known contents. The strings are collected first, because their total size fixes every later
 * offset. The whole layout is then computed before a byte is written, so the header and dynamic
 * entries can point forward. The writing pass must emit the pieces in exactly the layout's order
 * and padding, and an assertion at the end compares the two sizes.
 */
#include "ElfBuilder.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

namespace {

constexpr quint32 ptLoad = 1;
constexpr quint32 ptDynamic = 2;
constexpr quint32 shtProgbits = 1;
constexpr quint32 shtStrtab = 3;
constexpr quint32 shtDynsym = 11;
constexpr quint32 shtDynamic = 6;
constexpr quint64 dtNeeded = 1;
constexpr quint64 dtStrtab = 5;
constexpr quint64 dtStrsz = 10;
constexpr quint64 dtSoname = 14;
constexpr quint64 dtRpath = 15;
constexpr quint64 dtRunpath = 29;

// A string table: a leading NUL, then each string once, as a linker
// writes it: entries naming the same string share its offset.
class StringTable {
public:
    // Returns the string's byte offset in the table, the form in which dynamic entries and symbols
    // refer to names. The offset is taken before appending and counts UTF-8 bytes, not QString
    // characters.
    quint32 add(const QString& text)
    {
        const auto known = offsets.constFind(text);
        if (known != offsets.constEnd())
            return known.value();
        const auto at = quint32(table.size());
        table.append(text.toUtf8()).append('\0');
        offsets.insert(text, at);
        return at;
    }
    const QByteArray& bytes() const { return table; }

private:
    QByteArray table{1, '\0'};
    QHash<QString, quint32> offsets;
};

} // namespace

// Works in two passes, layout then output, and returns the bytes together with the offsets, so a
// caller can find a record without parsing the file. A word size other than 64 is built as 32-bit.
BuiltElf buildElf(const ElfSpec& spec)
{
    const bool wide = spec.wordSize == 64;
    const qint64 headerSize = wide ? 64 : 52;
    const qint64 programHeaderSize = wide ? 56 : 32;
    const qint64 symbolSize = wide ? 24 : 16;
    const qint64 dynamicEntrySize = wide ? 16 : 8;
    const qint64 sectionHeaderSize = wide ? 64 : 40;

    // Every string has to be added before the layout below is computed: a later one would move the
    // symbols and everything after them.
    StringTable strings;
    QVector<QPair<quint64, quint64>> dynamic; // tag, value
    // Needed libraries go first, so when there are any, layout.dynamic is also the offset of the
    // first DT_NEEDED entry.
    for (const QString& library : spec.needed)
        dynamic.append({dtNeeded, strings.add(library)});
    if (!spec.soname.isEmpty())
        dynamic.append({dtSoname, strings.add(spec.soname)});
    if (!spec.runPath.isEmpty())
        dynamic.append({dtRunpath, strings.add(spec.runPath)});
    if (!spec.rPath.isEmpty())
        dynamic.append({dtRpath, strings.add(spec.rPath)});
    QVector<QPair<quint32, bool>> symbols; // name, defined
    for (const QString& name : spec.exports)
        symbols.append({strings.add(name), true});
    for (const QString& name : spec.undefinedSymbols)
        symbols.append({strings.add(name), false});

    BuiltElf built;
    ElfLayout& layout = built.layout;
    layout.programHeaders = headerSize;
    layout.strings = headerSize + 2 * programHeaderSize;
    layout.stringsSize = strings.bytes().size();
    // Rounds up to a multiple of 8, as alignTo(8) does in the output: 181 becomes 188 / 8 * 8 =
    // 184.
    layout.symbols = (layout.strings + layout.stringsSize + 7) / 8 * 8;
    // The extra symbol is the null entry that must stand at index 0.
    layout.dynamic = layout.symbols + (symbols.size() + 1) * symbolSize;
    const qint64 dynamicSize = (dynamic.size() + 3) * dynamicEntrySize; // + STRTAB, STRSZ, NULL
    // Section names, for tools that read them; the loader never does.
    const QByteArray names = QByteArray::fromRawData(
        "\0.dynstr\0.dynsym\0.dynamic\0.shstrtab\0.rodata\0.qtmetadata\0", 56);
    const qint64 namesAt = layout.dynamic + dynamicSize;
    layout.readOnlyData = (namesAt + names.size() + 7) / 8 * 8;
    layout.qtMetaData = (layout.readOnlyData + spec.readOnlyData.size() + 7) / 8 * 8;
    layout.sectionHeaders = (layout.qtMetaData + spec.qtMetaData.size() + 7) / 8 * 8;
    // Five sections are always there: null, .dynstr, .dynsym, .dynamic and .shstrtab. The two
    // optional ones are counted under the same conditions that write their headers at the end.
    const int sectionCount =
        5 + (spec.readOnlyData.isEmpty() ? 0 : 1) + (spec.qtMetaData.isEmpty() ? 0 : 1);
    const qint64 fileSize = layout.sectionHeaders + sectionCount * sectionHeaderSize;

    ByteWriter out(spec.littleEndian);
    // The header: magic, class, byte order, version; type, machine, tables.
    out.text(QByteArray("\x7f"
                        "ELF"));
    out.u8(wide ? 2 : 1);
    out.u8(spec.littleEndian ? 1 : 2);
    out.u8(1);
    out.zeros(9);
    out.u16(spec.type);
    out.u16(spec.machine);
    out.u32(1);
    out.word(0, wide); // entry
    out.word(quint64(layout.programHeaders), wide);
    out.word(quint64(layout.sectionHeaders), wide);
    out.u32(0); // flags
    out.u16(quint64(headerSize));
    out.u16(quint64(programHeaderSize));
    // The number of program headers, which must match both the segment calls below and the room
    // left before layout.strings.
    out.u16(2);
    out.u16(quint64(sectionHeaderSize));
    out.u16(quint64(sectionCount));
    out.u16(4); // .shstrtab

    // Program headers, virtual address equal to file offset throughout.
    const auto segment = [&](quint32 type, qint64 offset, qint64 size, quint64 align) {
        out.u32(type);
        // The flags field comes second in a 64-bit program header but next to last in a 32-bit
        // one, hence the two places that write it.
        if (wide)
            out.u32(4); // flags: readable
        // File offset, virtual address and physical address, followed by the size in the file and
        // in memory.
        out.word(quint64(offset), wide);
        out.word(quint64(offset), wide);
        out.word(quint64(offset), wide);
        out.word(quint64(size), wide);
        out.word(quint64(size), wide);
        if (!wide)
            out.u32(4);
        out.word(align, wide);
    };
    // One loadable segment spans the whole file from address 0, so any address in the dynamic
    // entries can be resolved to the equal file offset.
    segment(ptLoad, 0, fileSize, 0x1000);
    segment(ptDynamic, layout.dynamic, dynamicSize, 8);

    out.text(strings.bytes());
    out.alignTo(8);
    // Symbols: the null entry, then the exports (defined in section 1) and
    // the imports (undefined), all global functions.
    out.zeros(symbolSize);
    for (const auto& symbol : symbols) {
        const quint64 info = (1u << 4) | 2u; // STB_GLOBAL, STT_FUNC
        // Index 0 is SHN_UNDEF, which is what marks a symbol as an import.
        const quint64 section = symbol.second ? 1 : 0;
        out.u32(symbol.first);
        // The two classes order the fields differently: 64-bit puts info, other and section before
        // value and size, 32-bit after them.
        if (wide) {
            out.u8(info);
            out.u8(0);
            out.u16(section);
            out.u64(symbol.second ? 0x100 : 0);
            out.u64(0);
        } else {
            out.u32(symbol.second ? 0x100 : 0);
            out.u32(0);
            out.u8(info);
            out.u8(0);
            out.u16(section);
        }
    }
    for (const auto& entry : dynamic) {
        out.word(entry.first, wide);
        out.word(entry.second, wide);
    }
    // These three entries are the "+ 3" in dynamicSize. DT_STRTAB holds an address, and the file
    // offset serves as one because the two are equal here.
    out.word(dtStrtab, wide);
    out.word(quint64(layout.strings), wide);
    out.word(dtStrsz, wide);
    out.word(quint64(layout.stringsSize), wide);
    out.zeros(dynamicEntrySize); // DT_NULL
    out.text(names);
    out.alignTo(8);
    out.text(spec.readOnlyData);
    out.alignTo(8);
    out.text(spec.qtMetaData);
    out.alignTo(8);

    // Section headers: null, .dynstr, .dynsym (linked to .dynstr), .dynamic.
    const auto section = [&](quint32 name, quint32 type, qint64 offset, qint64 size, quint32 link,
                             qint64 entrySize) {
        out.u32(name);
        out.u32(type);
        out.word(0, wide);
        out.word(quint64(offset), wide);
        out.word(quint64(offset), wide);
        out.word(quint64(size), wide);
        out.u32(link);
        // For a symbol table, sh_info is the index of the first non-local symbol: 1, as only the
        // null entry precedes the globals.
        out.u32(type == shtDynsym ? 1 : 0);
        out.word(8, wide);
        out.word(quint64(entrySize), wide);
    };
    out.zeros(sectionHeaderSize);
    // The first argument is an offset into names: 1 is .dynstr, 9 .dynsym, 17 .dynamic, 26
    // .shstrtab, 36 .rodata and 44 .qtmetadata. The order matters too, since the links to section
    // 1 and the header's index 4 count on it.
    section(1, shtStrtab, layout.strings, layout.stringsSize, 0, 0);
    section(9, shtDynsym, layout.symbols, (symbols.size() + 1) * symbolSize, 1, symbolSize);
    section(17, shtDynamic, layout.dynamic, dynamicSize, 1, dynamicEntrySize);
    section(26, shtStrtab, namesAt, names.size(), 0, 0);
    if (!spec.readOnlyData.isEmpty())
        section(36, shtProgbits, layout.readOnlyData, spec.readOnlyData.size(), 0, 0);
    if (!spec.qtMetaData.isEmpty())
        section(44, shtProgbits, layout.qtMetaData, spec.qtMetaData.size(), 0, 0);
    // Fails in builds with assertions when the written size departs from the computed one, for
    // instance after adding a field in only one of the passes.
    Q_ASSERT(out.size() == fileSize);
    built.bytes = out.data();
    return built;
}
