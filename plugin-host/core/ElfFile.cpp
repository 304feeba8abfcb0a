#include "ElfFile.h"

#include "ByteReader.h"
#include "LoaderRules.h"

#include <QtCore/QHash>
#include <QtCore/QVector>

#include <algorithm>
#include <cstring>

#include <limits>

namespace pluginhost {

namespace {

// Beyond anything real; a damaged count stops here.
constexpr qint64 maxEntries = 1 << 22;

// ELF fields come in the file's byte order, and words in its word size:
// the file's form, chosen once from its identification.
class Reader : public ByteReader {
public:
    Reader(const ByteSource& bytes, const elf::Form& fileForm)
        : ByteReader(bytes, fileForm.littleEndian())
        , form(fileForm)
    {
    }

    const elf::Form form;
    const elf::Layout& records() const { return form.records(); }

    // A word read as a file offset or size: one past what qint64 holds
    // cannot be in the file and reads as -1.
    qint64 inFile(quint64 value) const { return value > quint64(length()) ? -1 : qint64(value); }
};

struct Section {
    quint32 name;
    quint32 type;
    qint64 offset;
    qint64 size;
    quint32 link;
    qint64 entrySize;
    qint64 header;            // where its header lies in the file
    elf::SectionHeader field; // the header as written, for saying what it holds
};

// Addresses are the file's own 64-bit words, unsigned: a damaged header may
// put a segment anywhere, and no sum of them may overflow.
struct Segment {
    quint64 address;
    qint64 offset;
    qint64 size; // inside the file, so far below any address's room
};

// A NUL-terminated string at `offset` inside [table, table + tableSize).
bool stringAt(const Reader& in, qint64 table, qint64 tableSize, qint64 offset, QString* out)
{
    return offset >= 0 && offset < tableSize && in.string(table + offset, table + tableSize, out);
}

FormatProblem numbered(FormatProblem problem, qint64 index)
{
    problem.index = index;
    return problem;
}

// Every entry, an empty one too: to the loader it is the current folder.
QStringList splitPath(const QString& path)
{
    return path.split(QLatin1Char(':'));
}

// The file offset of a virtual address inside a loadable segment, or -1.
qint64 fileOffset(const QVector<Segment>& loads, quint64 address)
{
    for (const Segment& load : loads) {
        if (address >= load.address && address - load.address < quint64(load.size))
            return load.offset + qint64(address - load.address);
    }
    return -1;
}

// The symbol versions (the GNU extension ld.so checks when it loads a
// file): which versions of each needed library the file requires, and
// which it defines. Each entry is reached from the one before; a table that
// does not fit is not read, and then nothing of it is checked.
struct VersionTables {
    qint64 needs = -1;
    qint64 needCount = 0;
    qint64 definitions = -1;
    qint64 definitionCount = 0;
};

// Every version of the file by the index its symbols give it, as ld.so
// holds them (dl-version.c): the needs', then the definitions' but the
// file's own name.
using VersionIndex = QHash<quint16, ElfVersion>;

ElfVersion versionNamed(const QString& name, quint64 hash, bool hidden)
{
    ElfVersion version;
    version.name = name.toUtf8();
    version.hash = quint32(hash);
    version.hidden = hidden;
    return version;
}

void readVersionNeeds(const Reader& in, qint64 strtab, qint64 strsz, qint64 at, qint64 count,
                      ElfFile& file, VersionIndex& index)
{
    QList<ElfVersionNeed> needs;
    VersionIndex byIndex;
    RecordBytes raw;
    for (qint64 i = 0; i < count && at >= 0; ++i) {
        if (!in.takeEntry() || !in.fits(at, elf::verneed.size))
            return;
        const elf::Verneed need = in.form.verneed(in.record(at, elf::verneed.size, raw.bytes));
        ElfVersionNeed versions;
        if (!stringAt(in, strtab, strsz, need.file, &versions.file))
            return;
        qint64 aux = at + need.aux;
        for (int j = 0; j < need.cnt; ++j) {
            if (!in.takeEntry() || !in.fits(aux, elf::vernaux.size))
                return;
            const elf::Vernaux version =
                in.form.vernaux(in.record(aux, elf::vernaux.size, raw.bytes));
            QString name;
            if (!stringAt(in, strtab, strsz, version.name, &name))
                return;
            if ((version.flags & elf::verFlgWeak) == 0) {
                versions.versions << name;
                versions.hashes << quint32(in.field(aux, elf::vernaux.hash));
            }
            const auto other = quint16(in.field(aux, elf::vernaux.other));
            ElfVersion needed = versionNamed(name, in.field(aux, elf::vernaux.hash),
                                             (other & elf::versymHidden) != 0);
            needed.file = versions.file.toUtf8();
            byIndex.insert(quint16(other & ~elf::versymHidden), needed);
            if (version.next == 0)
                break;
            aux += version.next;
        }
        needs << versions;
        if (need.next == 0)
            break;
        at += need.next;
    }
    file.versionNeeds = needs;
    index = byIndex;
}

void readVersionDefinitions(const Reader& in, qint64 strtab, qint64 strsz, qint64 at, qint64 count,
                            ElfFile& file, VersionIndex& index)
{
    QStringList definitions;
    QList<quint32> hashes;
    VersionIndex byIndex = index;
    RecordBytes raw;
    for (qint64 i = 0; i < count && at >= 0; ++i) {
        if (!in.takeEntry() || !in.fits(at, elf::verdef.size))
            return;
        const elf::Verdef definition = in.form.verdef(in.record(at, elf::verdef.size, raw.bytes));
        const qint64 aux = at + definition.aux;
        if (!in.fits(aux, elf::verdaux.size))
            return;
        QString version;
        if (!stringAt(in, strtab, strsz, qint64(in.field(aux, elf::verdaux.name)), &version))
            return;
        if ((definition.flags & elf::verFlgBase) == 0) {
            definitions << version;
            hashes << quint32(in.field(at, elf::verdef.hash));
            byIndex.insert(quint16(in.field(at, elf::verdef.ndx) & ~elf::versymHidden),
                           versionNamed(version, in.field(at, elf::verdef.hash), false));
        }
        if (definition.next == 0)
            break;
        at += definition.next;
    }
    file.versionDefinitions = definitions;
    file.versionDefinitionHashes = hashes;
    index = byIndex;
}

// Where the dynamic section puts the relocation tables: each as an address
// and a size in bytes, and the size of an entry where it says one.
struct RelocationTables {
    quint64 rela = 0, relaSize = 0, relaEntry = 0;
    quint64 rel = 0, relSize = 0, relEntry = 0;
    quint64 jumpSlots = 0, jumpSlotsSize = 0;
    qint64 jumpSlotsKind = -1; // DT_PLTREL: DT_RELA or DT_REL; -1 where there is none
    bool hasRela = false, hasRel = false, hasJumpSlots = false;
};

// One table's range: where it lies in the file and its entry size.
struct RelocationRange {
    quint64 address = 0;
    quint64 size = 0;
    qint64 entry = 0;
};

// Which relocation kinds this machine's ld.so reads (ELF_MACHINE_NO_REL,
// ELF_MACHINE_NO_RELA): x86-64 and AArch64 only RELA, 32-bit ARM only
// REL, 32-bit x86 and the rest either.
bool readsRela(quint16 machine)
{
    return machine != elf::emArm;
}
bool readsRel(quint16 machine)
{
    return machine != elf::emX86_64 && machine != elf::emAarch64;
}

// Marks each symbol a range names: ld.so looks up every symbol a
// relocation other than R_*_NONE names (elf_machine_rel[a]); in a lazily
// bound range a jump slot waits for the call. False where the range lies
// outside the file or its entries outrun the reader's budget.
bool markRange(const Reader& in, const QVector<Segment>& loads, const RelocationRange& range,
               bool lazy, quint32 jumpSlot, QSet<quint32>& atLoad, QSet<quint32>& atCall)
{
    if (range.size == 0)
        return true;
    const qint64 at = fileOffset(loads, range.address);
    const qint64 size = in.inFile(range.size);
    if (at < 0 || size < 0 || !in.fits(at, size) || !in.takeEntries(size / range.entry))
        return false;
    RecordBytes raw;
    for (qint64 entry = at; entry + range.entry <= at + size; entry += range.entry) {
        const elf::Relocation relocation =
            in.form.relocation(in.record(entry, range.entry, raw.bytes));
        if (relocation.symbol == 0 || relocation.type == elf::rNone)
            continue;
        if (lazy && jumpSlot != 0 && relocation.type == jumpSlot)
            atCall.insert(relocation.symbol);
        else
            atLoad.insert(relocation.symbol);
    }
    return true;
}

// The relocations as ld.so processes them when it opens a file lazily
// (_ELF_DYNAMIC_DO_RELOC in dynamic-link.h): each table a machine reads
// at load, less the jump slots where the table ends with them, then the
// jump slots (DT_JMPREL) bound at each function's first call. An entry
// size other than the class's is one ld.so asserts on: then nothing is
// taken for lazily bound.
void readRelocations(const Reader& in, const QVector<Segment>& loads, const RelocationTables& t,
                     ElfFile& file)
{
    const elf::Layout& records = in.records();
    if ((t.relaEntry != 0 && t.relaEntry != quint64(records.rela.size)) ||
        (t.relEntry != 0 && t.relEntry != quint64(records.rel.size)))
        return;
    const bool rela = readsRela(file.machine);
    const bool rel = readsRel(file.machine);
    // Where the machine reads both kinds, DT_PLTREL says the jump slots';
    // without DT_PLTREL ld.so reads none of them.
    const bool jumpSlotsRela = rela && (!rel || t.jumpSlotsKind == elf::dtRela);
    const bool jumpSlotsRead = t.hasJumpSlots && t.jumpSlotsKind >= 0;
    const RelocationRange jumpSlots{jumpSlotsRead ? t.jumpSlots : 0,
                                    jumpSlotsRead ? t.jumpSlotsSize : 0,
                                    jumpSlotsRela ? records.rela.size : records.rel.size};
    const auto atLoad = [&](bool read, bool present, quint64 address, quint64 size, qint64 entry,
                            bool jumpSlotsKind) {
        RelocationRange range{address, read && present ? size : 0, entry};
        if (range.size != 0 && jumpSlotsKind && jumpSlots.size != 0 &&
            range.address + range.size == jumpSlots.address + jumpSlots.size &&
            range.size >= jumpSlots.size)
            range.size -= jumpSlots.size;
        return range;
    };
    const quint32 jumpSlot = elf::jumpSlotType(file.machine);
    QSet<quint32> boundAtLoad;
    QSet<quint32> boundAtCall;
    if (!markRange(in, loads,
                   atLoad(rela, t.hasRela, t.rela, t.relaSize, records.rela.size, jumpSlotsRela),
                   false, jumpSlot, boundAtLoad, boundAtCall) ||
        !markRange(in, loads,
                   atLoad(rel, t.hasRel, t.rel, t.relSize, records.rel.size, !jumpSlotsRela), false,
                   jumpSlot, boundAtLoad, boundAtCall) ||
        !markRange(in, loads, jumpSlots, true, jumpSlot, boundAtLoad, boundAtCall))
        return;
    file.boundAtFirstCall = boundAtCall.subtract(boundAtLoad);
}

// The relocation tables' entries of the dynamic section, and the flags
// that bind every relocation at load.
void takeRelocationEntry(const elf::DynamicEntry& entry, RelocationTables& t, ElfFile& file)
{
    switch (entry.tag) {
    case elf::dtRela:
        t.rela = entry.value;
        t.hasRela = true;
        break;
    case elf::dtRelasz:
        t.relaSize = entry.value;
        break;
    case elf::dtRelaent:
        t.relaEntry = entry.value;
        break;
    case elf::dtRel:
        t.rel = entry.value;
        t.hasRel = true;
        break;
    case elf::dtRelsz:
        t.relSize = entry.value;
        break;
    case elf::dtRelent:
        t.relEntry = entry.value;
        break;
    case elf::dtJmprel:
        t.jumpSlots = entry.value;
        t.hasJumpSlots = true;
        break;
    case elf::dtPltrelsz:
        t.jumpSlotsSize = entry.value;
        break;
    case elf::dtPltrel:
        t.jumpSlotsKind = qint64(entry.value);
        break;
    case elf::dtBindNow:
        file.bindNow = true;
        break;
    case elf::dtFlags:
        file.bindNow = file.bindNow || (entry.value & elf::dfBindNow) != 0;
        break;
    default:
        break;
    }
}

// The dynamic section as the loader reads it, through the program headers:
// its string table by address, then the needed libraries, the library's own
// name and its search paths.
FormatProblem readDynamic(const Reader& in, const QVector<Segment>& loads, qint64 offset,
                          qint64 size, ElfFile& file, VersionIndex& index)
{
    const elf::DynamicLayout& layout = in.records().dynamic;
    qint64 strtab = -1;
    qint64 strsz = -1;
    // Where each was found, and what it held, to say which one is at fault.
    qint64 strtabEntry = -1;
    quint64 strtabValue = 0;
    qint64 strszEntry = -1;
    quint64 strszValue = 0;
    VersionTables versions;
    RelocationTables relocations;
    RecordBytes raw;
    for (qint64 at = offset; at + layout.size <= offset + size; at += layout.size) {
        const elf::DynamicEntry entry = in.form.dynamicEntry(in.record(at, layout.size, raw.bytes));
        if (entry.tag == elf::dtNull)
            break;
        takeRelocationEntry(entry, relocations, file);
        if (entry.tag == elf::dtStrtab) {
            strtab = fileOffset(loads, entry.value);
            strtabEntry = at;
            strtabValue = entry.value;
        } else if (entry.tag == elf::dtStrsz) {
            strsz = in.inFile(entry.value);
            strszEntry = at;
            strszValue = entry.value;
        } else if (entry.tag == elf::dtFlags1) {
            file.positionIndependentExecutable = (entry.value & elf::df1Pie) != 0;
            file.bindNow = file.bindNow || (entry.value & elf::df1Now) != 0;
        } else if (entry.tag == elf::dtVerneed) {
            versions.needs = fileOffset(loads, entry.value);
        } else if (entry.tag == elf::dtVerneednum) {
            versions.needCount = in.inFile(entry.value);
        } else if (entry.tag == elf::dtVerdef) {
            versions.definitions = fileOffset(loads, entry.value);
            file.definesVersions = true;
        } else if (entry.tag == elf::dtVerdefnum) {
            versions.definitionCount = in.inFile(entry.value);
        }
    }
    // The entry at fault: a table at no address of the file, or a size it
    // does not hold; where one is missing, the dynamic segment itself.
    const FormatProblem::Kind outside = FormatProblem::DynamicStringsOutside;
    if (strtabEntry < 0 || (strtab >= 0 && strszEntry < 0))
        return damageAt(outside, offset);
    if (strtab < 0)
        return damageAt(outside, strtabEntry, layout.value, strtabValue);
    if (strsz < 0 || !in.fits(strtab, strsz))
        return damageAt(outside, strszEntry, layout.value, strszValue);
    for (qint64 at = offset; at + layout.size <= offset + size; at += layout.size) {
        const elf::DynamicEntry entry = in.form.dynamicEntry(in.record(at, layout.size, raw.bytes));
        if (entry.tag == elf::dtNull)
            break;
        if (entry.tag != elf::dtNeeded && entry.tag != elf::dtSoname && entry.tag != elf::dtRpath &&
            entry.tag != elf::dtRunpath)
            continue;
        QString text;
        if (!stringAt(in, strtab, strsz, in.inFile(entry.value), &text))
            return damageAt(FormatProblem::DynamicStringOutside, at, layout.value, entry.value);
        if (entry.tag == elf::dtNeeded) {
            if (text.isEmpty())
                return damageAt(FormatProblem::NeededWithoutName, at, layout.value, entry.value);
            file.needed << text;
        } else if (entry.tag == elf::dtSoname) {
            file.soname = text;
        } else if (entry.tag == elf::dtRpath) {
            file.rPath = splitPath(text);
        } else {
            file.runPath = splitPath(text);
        }
    }
    readRelocations(in, loads, relocations, file);
    readVersionNeeds(in, strtab, strsz, versions.needs, versions.needCount, file, index);
    readVersionDefinitions(in, strtab, strsz, versions.definitions, versions.definitionCount, file,
                           index);
    return FormatProblem();
}

// Whether a hash table's fixed part (its header, Bloom filter and buckets)
// lies inside it, for a symbol table of `symbolCount` entries: what ld.so
// takes as written. Its chains are read as ld.so follows them, and an
// empty table (no buckets) is used as ld.so uses it, for nothing. One whose
// fixed part does not fit is not used: each name is then looked up symbol
// by symbol.
bool hashTableHolds(const Reader& in, const Section& hash, bool gnu, qint64 symbolCount)
{
    if (!in.fits(hash.offset, hash.size) || hash.size < elf::gnuHash.size)
        return false;
    const qint64 entry = elf::hashEntry.width;
    if (!gnu) {
        const auto buckets = qint64(in.field(hash.offset, elf::sysvNbucket));
        const auto chains = qint64(in.field(hash.offset, elf::sysvNchain));
        return chains <= symbolCount &&
               elf::sysvHashHeaderSize + entry * (buckets + chains) <= hash.size;
    }
    const auto buckets = qint64(in.field(hash.offset, elf::gnuHash.nbuckets));
    const auto bloomWords = qint64(in.field(hash.offset, elf::gnuHash.bloomSize));
    return bloomWords > 0 &&
           elf::gnuHash.size + in.records().word.width * bloomWords + entry * buckets <= hash.size;
}

ElfSymbols::Tables hashTables(const Reader& in, const QVector<Section>& sections, int symbolsIndex,
                              qint64 symbolCount)
{
    ElfSymbols::Tables tables;
    for (const ElfSymbols::HashKind kind : {ElfSymbols::GnuHash, ElfSymbols::SysvHash}) {
        for (const Section& section : sections) {
            const bool gnu = kind == ElfSymbols::GnuHash;
            if (section.type == (gnu ? elf::shtGnuHash : elf::shtHash) &&
                section.link == quint32(symbolsIndex) &&
                hashTableHolds(in, section, gnu, symbolCount)) {
                tables.hash = in.bytes(section.offset, section.size);
                tables.hashKind = kind;
                return tables;
            }
        }
    }
    return tables;
}

// The names at `offsets` measured as they come, while they stay within
// what the file may name; -1 once they do not, or where one does not end
// inside the strings (then `ends` is false).
qint64 measureNames(const QByteArray& strings, const QVector<quint32>& offsets, qint64 budget,
                    qint64* longest, bool* ends)
{
    qint64 bytes = 0;
    *ends = true;
    for (const quint32 offset : offsets) {
        const void* nul = offset < quint32(strings.size())
                              ? std::memchr(strings.constData() + offset, 0,
                                            size_t(strings.size() - qint64(offset)))
                              : nullptr;
        if (!nul) {
            *ends = false;
            return -1;
        }
        const qint64 length = static_cast<const char*>(nul) - (strings.constData() + offset);
        bytes += length;
        *longest = qMax(*longest, length);
        if (bytes > budget)
            return -1;
    }
    return bytes;
}

// Where the names of the symbols others bind to start in the strings. Every
// symbol of every library a plugin needs passes here once, the busiest loop
// of a folder's scan: st_info is a byte and st_name four in either class,
// read straight from each entry.
QVector<quint32> globalNameOffsets(const ElfSymbols::Tables& tables)
{
    const elf::SymbolLayout& layout = tables.form.records().symbol;
    Q_ASSERT(layout.info.width == 1 && layout.name.width == 4);
    const bool little = tables.form.littleEndian();
    const auto* const symbols = reinterpret_cast<const uchar*>(tables.symbols.constData());
    const int count = int(tables.symbols.size() / layout.size);
    QVector<quint32> offsets(count);
    quint32* const out = offsets.data();
    int kept = 0;
    for (int i = 1; i < count; ++i) {
        const uchar* const symbol = symbols + qint64(i) * layout.size;
        if (elf::bindsForOthers(symbol[layout.info.offset] >> 4))
            out[kept++] = format::decodeAs<quint32>(symbol + layout.name.offset, little);
    }
    offsets.resize(kept);
    return offsets;
}

// Each name a symbol others bind to gives lies inside the strings and ends
// there. Charged as the reader charges shared names: once per offset, which
// only a table whose names add up to more than the file may name needs
// sorting out.
bool namesHold(const Reader& in, const ElfSymbols::Tables& tables)
{
    QVector<quint32> offsets = globalNameOffsets(tables);
    qint64 longest = 0;
    bool ends = true;
    const qint64 asTheyCome =
        measureNames(tables.strings, offsets, in.nameBytesLeft(), &longest, &ends);
    if (!ends)
        return false;
    if (asTheyCome >= 0)
        return in.takeNames(asTheyCome, longest);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    const char* const strings = tables.strings.constData();
    const qint64 size = tables.strings.size();
    qint64 bytes = 0;
    longest = 0;
    qint64 end = -1; // the NUL that ends the names seen so far
    for (const quint32 offset : offsets) {
        if (offset >= size)
            return false;
        if (offset > end) {
            const void* nul = std::memchr(strings + offset, 0, size_t(size - offset));
            if (!nul)
                return false;
            end = static_cast<const char*>(nul) - strings;
        }
        bytes += end - offset;
        longest = qMax(longest, end - offset);
    }
    return in.takeNames(bytes, longest);
}

// Where the names did not hold: the first symbol others bind to whose name
// does not end inside the strings, else the names ask more than the file
// may name.
FormatProblem unnamedSymbol(const Reader& in, const ElfSymbols::Tables& tables, qint64 table)
{
    const elf::SymbolLayout& layout = tables.form.records().symbol;
    const auto* const symbols = reinterpret_cast<const uchar*>(tables.symbols.constData());
    const qint64 size = tables.strings.size();
    for (qint64 i = 1; i < tables.symbols.size() / layout.size; ++i) {
        const elf::Symbol symbol = tables.form.symbol(symbols + i * layout.size);
        if (!symbol.bindsForOthers())
            continue;
        if (symbol.name >= size ||
            !std::memchr(tables.strings.constData() + symbol.name, 0, size_t(size - symbol.name)))
            return damageAt(FormatProblem::SymbolNameOutside, table + i * layout.size, layout.name,
                            symbol.name);
    }
    return in.budgetProblem();
}

// .gnu.version for the symbol table at `symbolsIndex`, an index for each of
// its `symbolCount` symbols; empty where there is none, or it is short.
QByteArray versionIndexes(const Reader& in, const QVector<Section>& sections, int symbolsIndex,
                          qint64 symbolCount)
{
    const qint64 size = symbolCount * elf::versymEntry.width;
    for (const Section& section : sections) {
        if (section.type == elf::shtGnuVersym && section.link == quint32(symbolsIndex) &&
            section.size >= size && in.fits(section.offset, size))
            return in.bytes(section.offset, size);
    }
    return QByteArray();
}

// The dynamic symbols, through the section headers: what the plugin needs
// and what a library offers, kept as the file's tables.
FormatProblem readSymbols(const Reader& in, const QVector<Section>& sections,
                          const VersionIndex& versions, ElfFile& file)
{
    const elf::SectionHeaderLayout& header = in.records().sectionHeader;
    const qint64 entry = in.records().symbol.size;
    for (int index = 0; index < sections.size(); ++index) {
        const Section& section = sections.at(index);
        if (section.type != elf::shtDynsym)
            continue;
        if (section.entrySize != entry || section.size / entry > maxEntries)
            return damageAt(FormatProblem::SymbolEntrySize, section.header, header.entsize,
                            section.field.entsize);
        if (section.link >= quint32(sections.size()))
            return damageAt(FormatProblem::SymbolStringsMissing, section.header, header.link,
                            section.link);
        const Section& strings = sections.at(int(section.link));
        if (!in.fits(strings.offset, strings.size))
            return damageAt(FormatProblem::SymbolStringsOutside, strings.header, header.offset,
                            strings.field.offset);
        const qint64 count = section.size / entry;
        if (!in.takeEntries(count - 1))
            return in.budgetProblem();
        ElfSymbols::Tables tables = hashTables(in, sections, index, count);
        tables.symbols = in.bytes(section.offset, count * entry);
        tables.strings = in.bytes(strings.offset, strings.size);
        tables.form = in.form;
        tables.versionIndexes = versionIndexes(in, sections, index, count);
        tables.versions = versions;
        if (!namesHold(in, tables))
            return unnamedSymbol(in, tables, section.offset);
        file.dynamicSymbols = ElfSymbols(tables);
    }
    return FormatProblem();
}

// Qt's plugin section, by its name in the section name table, as Qt's own
// ELF parser looks for it. A file without the table has no such section.
void findQtMetaData(const Reader& in, const QVector<Section>& sections, qint64 namesIndex,
                    ElfFile& file)
{
    if (namesIndex <= 0 || namesIndex >= sections.size())
        return;
    const Section& names = sections.at(int(namesIndex));
    if (names.offset < 0 || !in.fits(names.offset, names.size))
        return;
    // The name and its NUL, compared as bytes.
    const QByteArray wanted(qtElfMetaDataSection, int(std::strlen(qtElfMetaDataSection)) + 1);
    for (const Section& section : sections) {
        const qint64 at = names.offset + section.name;
        // Its bytes inside the file, as every section's that occupies it:
        // an SHT_NULL one was not measured against the file.
        if (section.type != elf::shtNobits && in.fits(section.offset, section.size) &&
            qint64(section.name) + wanted.size() <= names.size &&
            in.bytes(at, wanted.size()) == wanted) {
            file.qtMetaDataOffset = section.offset;
            file.qtMetaDataSize = section.size;
            return;
        }
    }
}

// One loadable segment after those before it: the loader maps segments in
// ascending order, each at an address that agrees with its offset in the
// file.
FormatProblem addLoad(const Reader& in, qint64 header, qint64 number,
                      const elf::ProgramHeader& segment, QVector<Segment>& loads)
{
    const elf::ProgramHeaderLayout& layout = in.records().programHeader;
    const qint64 offset = in.inFile(segment.offset);
    const bool beyondUserSpace = segment.vaddr > quint64(std::numeric_limits<qint64>::max());
    if (segment.align > 1 &&
        (beyondUserSpace || (segment.vaddr - quint64(offset)) % segment.align != 0))
        return numbered(
            damageAt(FormatProblem::SegmentMisaligned, header, layout.align, segment.align),
            number);
    // Where the last one ends, unless that lies past every address.
    const Segment& last = loads.isEmpty() ? Segment{0, 0, 0} : loads.last();
    const bool endsInRange = last.address <= ~quint64(0) - quint64(last.size);
    if (!endsInRange || segment.vaddr < last.address + quint64(last.size))
        return damageAt(FormatProblem::SegmentsOutOfOrder, header, layout.vaddr, segment.vaddr);
    loads.append({segment.vaddr, offset, in.inFile(segment.filesz)});
    return FormatProblem();
}

// The program headers: every segment the loader reads lies inside the
// file, the loadable ones in ascending order; the dynamic segment is read
// through them.
FormatProblem readProgramHeaders(const Reader& in, const elf::Header& elfHeader, ElfFile& file,
                                 VersionIndex& versions)
{
    const elf::HeaderLayout& fields = in.records().header;
    const elf::ProgramHeaderLayout& layout = in.records().programHeader;
    const qint64 phoff = in.inFile(elfHeader.phoff);
    const qint64 phentsize = elfHeader.phentsize;
    const qint64 phnum = elfHeader.phnum;
    if (phnum == 0)
        return FormatProblem();
    if (phoff < 0)
        return damageAt(FormatProblem::ProgramHeadersPastTheEnd, 0, fields.phoff, elfHeader.phoff);
    if (phentsize < layout.size)
        return damageAt(FormatProblem::ProgramHeadersPastTheEnd, 0, fields.phentsize,
                        quint64(phentsize));
    if (!in.fits(phoff, phnum * phentsize))
        return damageAt(FormatProblem::ProgramHeadersPastTheEnd, 0, fields.phnum, quint64(phnum));
    QVector<Segment> loads;
    qint64 dynamicOffset = -1;
    qint64 dynamicSize = 0;
    RecordBytes raw;
    for (qint64 i = 0; i < phnum; ++i) {
        const qint64 header = phoff + i * phentsize;
        const elf::ProgramHeader segment =
            in.form.programHeader(in.record(header, layout.size, raw.bytes));
        if (segment.type != elf::ptLoad && segment.type != elf::ptInterp &&
            segment.type != elf::ptDynamic)
            continue;
        const qint64 offset = in.inFile(segment.offset);
        const qint64 fileSize = in.inFile(segment.filesz);
        if (offset < 0)
            return numbered(
                damageAt(FormatProblem::SegmentPastTheEnd, header, layout.offset, segment.offset),
                i + 1);
        if (!in.fits(offset, fileSize))
            return numbered(
                damageAt(FormatProblem::SegmentPastTheEnd, header, layout.filesz, segment.filesz),
                i + 1);
        if (segment.type == elf::ptLoad) {
            FormatProblem problem = addLoad(in, header, i + 1, segment, loads);
            if (problem)
                return problem;
        }
        if (segment.type == elf::ptDynamic) {
            dynamicOffset = offset;
            dynamicSize = fileSize;
        }
    }
    return dynamicOffset < 0 ? FormatProblem()
                             : readDynamic(in, loads, dynamicOffset, dynamicSize, file, versions);
}

// The section headers, where there are any: each lies inside the file; the
// dynamic symbols and Qt's section are read through them.
FormatProblem readSectionHeaders(const Reader& in, const elf::Header& elfHeader,
                                 const VersionIndex& versions, ElfFile& file)
{
    const elf::HeaderLayout& fields = in.records().header;
    const elf::SectionHeaderLayout& layout = in.records().sectionHeader;
    const qint64 shoff = in.inFile(elfHeader.shoff);
    const qint64 shentsize = elfHeader.shentsize;
    const qint64 shnum = elfHeader.shnum;
    if (shnum == 0)
        return FormatProblem();
    if (shoff < 0)
        return damageAt(FormatProblem::SectionHeadersPastTheEnd, 0, fields.shoff, elfHeader.shoff);
    if (shentsize < layout.size)
        return damageAt(FormatProblem::SectionHeadersPastTheEnd, 0, fields.shentsize,
                        quint64(shentsize));
    if (!in.fits(shoff, shnum * shentsize))
        return damageAt(FormatProblem::SectionHeadersPastTheEnd, 0, fields.shoff, elfHeader.shoff);
    QVector<Section> sections;
    RecordBytes raw;
    for (qint64 i = 0; i < shnum; ++i) {
        const qint64 header = shoff + i * shentsize;
        const elf::SectionHeader read =
            in.form.sectionHeader(in.record(header, layout.size, raw.bytes));
        const Section section{read.name,
                              read.type,
                              in.inFile(read.offset),
                              in.inFile(read.size),
                              read.link,
                              in.inFile(read.entsize),
                              header,
                              read};
        const bool occupiesFile = section.type != elf::shtNobits && section.type != elf::shtNull;
        if (occupiesFile && !in.fits(section.offset, section.size))
            return numbered(damageAt(FormatProblem::ElfSectionPastTheEnd, header,
                                     section.offset < 0 ? layout.offset : layout.sectionSize,
                                     section.offset < 0 ? read.offset : read.size),
                            i);
        sections.append(section);
    }
    FormatProblem problem = readSymbols(in, sections, versions, file);
    if (!problem)
        findQtMetaData(in, sections, elfHeader.shstrndx, file);
    return problem;
}

// Everything after the identification bytes.
FormatProblem readHeaders(const Reader& in, ElfFile& file)
{
    const elf::HeaderLayout& layout = in.records().header;
    if (!in.fits(0, layout.size))
        return damageAt(FormatProblem::ElfHeaderCutShort, in.length());
    RecordBytes raw;
    const elf::Header header = in.form.header(in.record(0, layout.size, raw.bytes));
    file.type = header.type;
    VersionIndex versions;
    FormatProblem problem = readProgramHeaders(in, header, file, versions);
    return problem ? problem : readSectionHeaders(in, header, versions, file);
}

} // namespace

ElfIdentity readElfIdentity(const ByteSource& source)
{
    ElfIdentity identity;
    const format::Field& machine = elf::layout(32).header.machine;
    if (source.size() < machine.end())
        return identity;
    const int elfClass = source.byte(elf::identClass);
    const int encoding = source.byte(elf::identData);
    if ((elfClass != elf::class32 && elfClass != elf::class64) ||
        (encoding != elf::data2Lsb && encoding != elf::data2Msb))
        return identity;
    identity.valid = true;
    identity.wordSize = elfClass == elf::class64 ? 64 : 32;
    identity.littleEndian = encoding == elf::data2Lsb;
    // e_machine lies at the same place in either class.
    uchar head[format::maxRecordSize];
    source.read(0, machine.end(), head);
    identity.machine = quint16(format::decode(head, machine, identity.littleEndian));
    return identity;
}

ElfFile readElfBytes(const ByteSource& source)
{
    ElfFile file;
    if (source.size() < elf::layout(32).header.size) {
        file.problem = damageAt(FormatProblem::ElfHeaderCutShort, source.size());
        return file;
    }
    const ElfIdentity identity = readElfIdentity(source);
    if (!identity.valid) {
        const int elfClass = source.byte(elf::identClass);
        const bool knownClass = elfClass == elf::class32 || elfClass == elf::class64;
        file.problem =
            damageAt(FormatProblem::ElfUnknownClass, knownClass ? elf::identData : elf::identClass);
        return file;
    }
    file.wordSize = identity.wordSize;
    file.machine = identity.machine;
    const Reader in(source, elf::Form(identity.wordSize, identity.littleEndian));
    file.problem = readHeaders(in, file);
    if (in.overBudget())
        file.problem = in.budgetProblem();
    return file;
}

} // namespace pluginhost
