/*
 * Turns a spec into the bytes of a small ELF file, in either word size and byte order, together
 * with the offsets of its parts, so that tests can find and damage them. It works in two passes:
 * the first collects strings, symbols and dynamic entries and computes the offsets, the second
 * appends the parts through ByteWriter in the same order. Headers and dynamic entries refer
 * forward to later parts, so the offsets must be settled before writing starts. A part that is
 * added, moved or resized has to change in both passes.
 */
#include "ElfBuilder.h"

#include "ElfFormat.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

namespace {

// A string table: a leading NUL, then each string once, as a linker
// writes it: entries naming the same string share its offset.
class StringTable {
public:
    // Returns the byte offset of the UTF-8 text, not a character count. From a new table, "a.so"
    // gets 1 and fills bytes 1 to 5 with its NUL, the next string gets 6, and "a.so" again gets 1.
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
    // One NUL byte, so offset 0 is the empty name that zero-filled records refer to.
    QByteArray table{1, '\0'};
    QHash<QString, quint32> offsets;
};

// Rounds up to a multiple of 8: 16 stays 16, 17 becomes 24.
qint64 aligned(qint64 offset)
{
    return (offset + 7) / 8 * 8;
}

} // namespace

BuiltElf buildElf(const ElfSpec& spec)
{
    const elf::Layout& records = elf::layout(spec.wordSize);

    StringTable strings;
    QVector<QPair<quint64, quint64>> dynamic; // tag, value
    for (const QString& library : spec.needed)
        dynamic.append({elf::dtNeeded, strings.add(library)});
    if (!spec.soname.isEmpty())
        dynamic.append({elf::dtSoname, strings.add(spec.soname)});
    if (!spec.runPath.isEmpty())
        dynamic.append({elf::dtRunpath, strings.add(spec.runPath)});
    if (!spec.rPath.isEmpty())
        dynamic.append({elf::dtRpath, strings.add(spec.rPath)});
    // Exports must come before undefined symbols: the relocations below compute their symbol index
    // from that order.
    QVector<QPair<quint32, bool>> symbols; // name, defined
    for (const QString& name : spec.exports)
        symbols.append({strings.add(name), true});
    for (const QString& name : spec.undefinedSymbols)
        symbols.append({strings.add(name), false});
    // The relocation tables' entries, at an address known only below: the
    // tables come after the section names.
    const bool rela = spec.wordSize == 64;
    // 64-bit files get entries with an addend, 32-bit ones without; the record size and the
    // dynamic tags have to follow the same choice.
    const elf::RelocationLayout& relocation = rela ? records.rela : records.rel;
    const qint64 relocationsSize = relocation.size * spec.relocations.size();
    const qint64 jumpSlotsSize = relocation.size * spec.jumpSlots.size();
    const bool relocated = relocationsSize + jumpSlotsSize > 0;
    if (relocated) {
        dynamic.append({quint64(rela ? elf::dtRela : elf::dtRel), 0});
        // The jump slots lie right behind the other relocations, and the spec decides whether this
        // size covers them. With two relocations and one slot of 24 bytes it is 72 or 48.
        dynamic.append({quint64(rela ? elf::dtRelasz : elf::dtRelsz),
                        quint64(relocationsSize + (spec.jumpSlotsCounted ? jumpSlotsSize : 0))});
        dynamic.append({elf::dtJmprel, 0});
        dynamic.append({elf::dtPltrelsz, quint64(jumpSlotsSize)});
        dynamic.append({elf::dtPltrel, quint64(rela ? elf::dtRela : elf::dtRel)});
    }
    // Index of the first of the five entries just added, whose two zero addresses are filled in
    // later at +0 and +2. It must be taken before the spec's own entries are appended; without
    // relocations it is not used.
    const int relocationEntries = dynamic.size() - (relocated ? 5 : 0);
    for (const auto& entry : spec.moreDynamic)
        dynamic.append({quint64(entry.first), entry.second});

    BuiltElf built;
    ElfLayout& layout = built.layout;
    layout.records = &records;
    layout.programHeaders = records.header.size;
    layout.strings = records.header.size + 2 * records.programHeader.size;
    layout.stringsSize = strings.bytes().size();
    layout.symbols = aligned(layout.strings + layout.stringsSize);
    // The extra symbol is the null entry, which symbolCount leaves out. No rounding is needed:
    // symbol records have 16 or 24 bytes, both multiples of 8.
    layout.dynamic = layout.symbols + (symbols.size() + 1) * records.symbol.size;
    layout.symbolCount = symbols.size();
    layout.dynamicStrtab = layout.dynamic + dynamic.size() * records.dynamic.size;
    // The entries, then STRTAB, STRSZ and NULL.
    const qint64 dynamicSize = (dynamic.size() + 3) * records.dynamic.size;
    // Section names, for tools that read them; the loader never does.
    StringTable sectionNames;
    const quint32 nameDynstr = sectionNames.add(QStringLiteral(".dynstr"));
    const quint32 nameDynsym = sectionNames.add(QStringLiteral(".dynsym"));
    const quint32 nameDynamic = sectionNames.add(QStringLiteral(".dynamic"));
    const quint32 nameShstrtab = sectionNames.add(QStringLiteral(".shstrtab"));
    const quint32 nameRodata = sectionNames.add(QStringLiteral(".rodata"));
    const quint32 nameQtMetaData = sectionNames.add(QStringLiteral(".qtmetadata"));
    const QByteArray& names = sectionNames.bytes();
    const qint64 namesAt = layout.dynamic + dynamicSize;
    layout.relocations = aligned(namesAt + names.size());
    if (relocated) {
        dynamic[relocationEntries].second = quint64(layout.relocations);
        dynamic[relocationEntries + 2].second = quint64(layout.relocations + relocationsSize);
    }
    // An absent part has size 0, so its offset is simply where the next part begins.
    layout.readOnlyData = aligned(layout.relocations + relocationsSize + jumpSlotsSize);
    layout.qtMetaData = aligned(layout.readOnlyData + spec.readOnlyData.size());
    layout.sectionHeaders = aligned(layout.qtMetaData + spec.qtMetaData.size());
    // The five are null, .dynstr, .dynsym, .dynamic and .shstrtab. The conditions must match those
    // on the section calls at the end.
    const int sectionCount =
        5 + (spec.readOnlyData.isEmpty() ? 0 : 1) + (spec.qtMetaData.isEmpty() ? 0 : 1);
    const qint64 fileSize = layout.sectionHeaders + sectionCount * records.sectionHeader.size;

    ByteWriter out(spec.littleEndian);
    // The identification, then the header.
    out.text(QByteArray(elf::magic));
    out.u8(spec.wordSize == 64 ? elf::class64 : elf::class32);
    out.u8(spec.littleEndian ? elf::data2Lsb : elf::data2Msb);
    out.u8(1); // EV_CURRENT
    // Seven bytes are written so far, so this pads the identification to its 16.
    out.zeros(elf::identSize - out.size());
    const elf::HeaderLayout& h = records.header;
    // The rest of the header must exist before fields are set, since set() writes only inside the
    // present bytes.
    out.zeros(h.size - out.size());
    out.set(0, h.type, spec.type);
    out.set(0, h.machine, spec.machine);
    out.set(0, h.version, 1);
    out.set(0, h.phoff, quint64(layout.programHeaders));
    out.set(0, h.shoff, quint64(layout.sectionHeaders));
    out.set(0, h.ehsize, quint64(h.size));
    out.set(0, h.phentsize, quint64(records.programHeader.size));
    out.set(0, h.phnum, 2);
    out.set(0, h.shentsize, quint64(records.sectionHeader.size));
    out.set(0, h.shnum, quint64(sectionCount));
    out.set(0, h.shstrndx, sectionShstrtab);

    // Program headers, virtual address equal to file offset throughout.
    const auto segment = [&](quint32 type, qint64 offset, qint64 size, quint64 align) {
        const elf::ProgramHeaderLayout& p = records.programHeader;
        const qint64 at = out.record(p.size);
        out.set(at, p.type, type);
        out.set(at, p.flags, 4); // readable
        out.set(at, p.offset, quint64(offset));
        out.set(at, p.vaddr, quint64(offset));
        out.set(at, p.paddr, quint64(offset));
        out.set(at, p.filesz, quint64(size));
        out.set(at, p.memsz, quint64(size));
        out.set(at, p.align, align);
    };
    // One segment maps the whole file from offset 0, so the addresses in the dynamic table can be
    // plain file offsets.
    segment(elf::ptLoad, 0, fileSize, 0x1000);
    segment(elf::ptDynamic, layout.dynamic, dynamicSize, 8);

    out.text(strings.bytes());
    out.alignTo(8);
    // Symbols: the null entry, then the exports (defined in section 1) and
    // the imports (undefined), all global functions.
    const elf::SymbolLayout& sym = records.symbol;
    out.record(sym.size);
    for (const auto& symbol : symbols) {
        const qint64 at = out.record(sym.size);
        out.set(at, sym.name, symbol.first);
        out.set(at, sym.info, elf::symbolInfo(elf::stbGlobal, elf::sttFunc));
        out.set(at, sym.shndx, symbol.second ? 1 : elf::shnUndef);
        out.set(at, sym.value, symbol.second ? 0x100 : 0);
    }
    const auto dynamicEntry = [&](quint64 tag, quint64 value) {
        const qint64 at = out.record(records.dynamic.size);
        out.set(at, records.dynamic.tag, tag);
        out.set(at, records.dynamic.value, value);
    };
    for (const auto& entry : dynamic)
        dynamicEntry(entry.first, entry.second);
    // These are the three entries added in dynamicSize, and the first must land at
    // layout.dynamicStrtab.
    dynamicEntry(elf::dtStrtab, quint64(layout.strings));
    dynamicEntry(elf::dtStrsz, quint64(layout.stringsSize));
    dynamicEntry(elf::dtNull, 0);
    out.text(names);
    out.alignTo(8);
    // r_info as the class packs it; the undefined symbols follow the exports.
    for (const auto& entry : spec.relocations + spec.jumpSlots) {
        const qint64 at = out.record(relocation.size);
        // `undefined` counts from 0 among the spec's undefined symbols; the 1 skips the null
        // entry. With three exports, undefined 0 is symbol 4, and type 7 packs to 0x407 in a
        // 32-bit file, where the type keeps only its low 8 bits.
        const auto symbol = quint64(1) + quint64(spec.exports.size()) + quint64(entry.undefined);
        out.set(at, relocation.info,
                rela ? symbol << 32 | entry.type : symbol << 8 | (entry.type & 0xff));
    }
    out.alignTo(8);
    out.text(spec.readOnlyData);
    out.alignTo(8);
    out.text(spec.qtMetaData);
    out.alignTo(8);

    // Section headers: null, then ElfSection's, then the spec's own.
    const auto section = [&](quint32 name, quint32 type, qint64 offset, qint64 size, quint32 link,
                             qint64 entrySize) {
        const elf::SectionHeaderLayout& s = records.sectionHeader;
        const qint64 at = out.record(s.size);
        out.set(at, s.name, name);
        out.set(at, s.type, type);
        out.set(at, s.offset, quint64(offset));
        out.set(at, s.addr, quint64(offset));
        out.set(at, s.sectionSize, quint64(size));
        out.set(at, s.link, link);
        // For a symbol table this is the index of the first non-local symbol: 1, as only the null
        // entry comes before the globals.
        out.set(at, s.info, type == elf::shtDynsym ? 1 : 0);
        out.set(at, s.addralign, 8);
        out.set(at, s.entsize, quint64(entrySize));
    };
    out.record(records.sectionHeader.size);
    section(nameDynstr, elf::shtStrtab, layout.strings, layout.stringsSize, 0, 0);
    section(nameDynsym, elf::shtDynsym, layout.symbols, (symbols.size() + 1) * sym.size,
            sectionDynstr, sym.size);
    section(nameDynamic, elf::shtDynamic, layout.dynamic, dynamicSize, sectionDynstr,
            records.dynamic.size);
    section(nameShstrtab, elf::shtStrtab, namesAt, names.size(), 0, 0);
    if (!spec.readOnlyData.isEmpty())
        section(nameRodata, elf::shtProgbits, layout.readOnlyData, spec.readOnlyData.size(), 0, 0);
    if (!spec.qtMetaData.isEmpty())
        section(nameQtMetaData, elf::shtProgbits, layout.qtMetaData, spec.qtMetaData.size(), 0, 0);
    // Compares both passes by total size; two parts written in exchanged order could still add up.
    Q_ASSERT(out.size() == fileSize);
    built.bytes = out.data();
    return built;
}
