#include "ElfFile.h"

#include "ByteReader.h"
#include "LoaderRules.h"

#include <QtCore/QVector>

#include <algorithm>
#include <cstring>

#include <limits>

namespace {

// Values of the ELF format (the System V gABI).
constexpr quint32 ptLoad = 1;
constexpr quint32 ptInterp = 3;
constexpr quint32 ptDynamic = 2;
constexpr quint32 shtDynsym = 11;
constexpr quint32 shtNobits = 8;
constexpr quint32 shtHash = 5;
constexpr quint32 shtGnuHash = 0x6ffffff6;
constexpr qint64 dtNull = 0;
constexpr qint64 dtNeeded = 1;
constexpr qint64 dtStrtab = 5;
constexpr qint64 dtStrsz = 10;
constexpr qint64 dtSoname = 14;
constexpr qint64 dtRpath = 15;
constexpr qint64 dtRunpath = 29;
constexpr qint64 dtFlags1 = 0x6ffffffb;
constexpr qint64 dtVerdef = 0x6ffffffc;
constexpr qint64 dtVerdefnum = 0x6ffffffd;
constexpr qint64 dtVerneed = 0x6ffffffe;
constexpr qint64 dtVerneednum = 0x6fffffff;
constexpr int verFlagBase = 1; // a version definition naming the file itself
constexpr int verFlagWeak = 2; // a version need the loader does not insist on
constexpr qint64 df1Pie = 0x08000000;
// Beyond anything real; a damaged count stops here.
constexpr qint64 maxEntries = 1 << 22;

// ELF fields come in the file's byte order, and words in its word size.
class Reader : public ByteReader {
public:
    Reader(const ByteSource& bytes, bool littleEndian, bool wide)
        : ByteReader(bytes, littleEndian)
        , wide64(wide)
    {
    }

    // A word: 4 bytes in a 32-bit file, 8 in a 64-bit one. Offsets past
    // what qint64 holds cannot be in the file and read as -1.
    qint64 word(qint64 at) const
    {
        const quint64 value = wide64 ? u64(at) : u32(at);
        return value > quint64(length()) ? -1 : qint64(value);
    }
    // A word read as an address or a size that need not lie in the file.
    quint64 rawWord(qint64 at) const { return wide64 ? u64(at) : u32(at); }
    qint64 signedWord(qint64 at) const
    {
        return wide64 ? qint64(u64(at)) : qint64(qint32(u32(at)));
    }
    bool is64() const { return wide64; }

private:
    bool wide64;
};

struct Section {
    quint32 name;
    quint32 type;
    qint64 offset;
    qint64 size;
    quint32 link;
    qint64 entrySize;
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

ElfFile broken(ElfFile file, const QString& problem)
{
    file.problem = problem;
    return file;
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

void readVersionNeeds(const Reader& in, qint64 strtab, qint64 strsz, qint64 at, qint64 count,
                      ElfFile& file)
{
    QList<ElfVersionNeed> needs;
    for (qint64 i = 0; i < count && at >= 0; ++i) {
        if (!in.takeEntry() || !in.fits(at, 16))
            return;
        ElfVersionNeed need;
        if (!stringAt(in, strtab, strsz, in.u32(at + 4), &need.file))
            return;
        qint64 aux = at + in.u32(at + 8);
        for (int j = 0; j < in.u16(at + 2); ++j) {
            if (!in.takeEntry() || !in.fits(aux, 16))
                return;
            QString version;
            if (!stringAt(in, strtab, strsz, in.u32(aux + 8), &version))
                return;
            if ((in.u16(aux + 4) & verFlagWeak) == 0)
                need.versions << version;
            const quint32 next = in.u32(aux + 12);
            if (next == 0)
                break;
            aux += next;
        }
        needs << need;
        const quint32 next = in.u32(at + 12);
        if (next == 0)
            break;
        at += next;
    }
    file.versionNeeds = needs;
}

void readVersionDefinitions(const Reader& in, qint64 strtab, qint64 strsz, qint64 at, qint64 count,
                            ElfFile& file)
{
    QStringList definitions;
    for (qint64 i = 0; i < count && at >= 0; ++i) {
        if (!in.takeEntry() || !in.fits(at, 20))
            return;
        const qint64 aux = at + in.u32(at + 12);
        if (!in.fits(aux, 8))
            return;
        QString version;
        if (!stringAt(in, strtab, strsz, in.u32(aux), &version))
            return;
        if ((in.u16(at + 2) & verFlagBase) == 0)
            definitions << version;
        const quint32 next = in.u32(at + 16);
        if (next == 0)
            break;
        at += next;
    }
    file.versionDefinitions = definitions;
}

// The dynamic section as the loader reads it, through the program headers:
// its string table by address, then the needed libraries, the library's own
// name and its search paths.
QString readDynamic(const Reader& in, const QVector<Segment>& loads, qint64 offset, qint64 size,
                    ElfFile& file)
{
    const qint64 entry = in.is64() ? 16 : 8;
    const qint64 valueAt = in.is64() ? 8 : 4;
    qint64 strtab = -1;
    qint64 strsz = -1;
    VersionTables versions;
    for (qint64 at = offset; at + entry <= offset + size; at += entry) {
        const qint64 tag = in.signedWord(at);
        if (tag == dtNull)
            break;
        if (tag == dtStrtab)
            strtab = fileOffset(loads, in.rawWord(at + valueAt));
        else if (tag == dtStrsz)
            strsz = in.word(at + valueAt);
        else if (tag == dtFlags1)
            file.positionIndependentExecutable = (in.rawWord(at + valueAt) & df1Pie) != 0;
        else if (tag == dtVerneed)
            versions.needs = fileOffset(loads, in.rawWord(at + valueAt));
        else if (tag == dtVerneednum)
            versions.needCount = in.word(at + valueAt);
        else if (tag == dtVerdef)
            versions.definitions = fileOffset(loads, in.rawWord(at + valueAt));
        else if (tag == dtVerdefnum)
            versions.definitionCount = in.word(at + valueAt);
    }
    if (strtab < 0 || strsz < 0 || !in.fits(strtab, strsz))
        return QStringLiteral("the dynamic string table lies outside the file");
    for (qint64 at = offset; at + entry <= offset + size; at += entry) {
        const qint64 tag = in.signedWord(at);
        if (tag == dtNull)
            break;
        if (tag != dtNeeded && tag != dtSoname && tag != dtRpath && tag != dtRunpath)
            continue;
        QString text;
        if (!stringAt(in, strtab, strsz, in.word(at + valueAt), &text))
            return QStringLiteral("a dynamic entry names a string outside its table");
        if (tag == dtNeeded) {
            if (text.isEmpty())
                return QStringLiteral("a needed library has no name");
            file.needed << text;
        } else if (tag == dtSoname) {
            file.soname = text;
        } else if (tag == dtRpath) {
            file.rPath = splitPath(text);
        } else {
            file.runPath = splitPath(text);
        }
    }
    readVersionNeeds(in, strtab, strsz, versions.needs, versions.needCount, file);
    readVersionDefinitions(in, strtab, strsz, versions.definitions, versions.definitionCount, file);
    return QString();
}

// Whether a hash table holds together as ld.so indexes into it, for a
// symbol table of `symbolCount` entries. A damaged one is not used: each
// name is then looked up symbol by symbol.
bool hashTableHolds(const Reader& in, const Section& hash, bool gnu, qint64 symbolCount)
{
    if (!in.fits(hash.offset, hash.size) || hash.size < 16)
        return false;
    const qint64 buckets = in.u32(hash.offset);
    if (!gnu) {
        const qint64 chains = in.u32(hash.offset + 4);
        return buckets > 0 && chains <= symbolCount && 8 + 4 * (buckets + chains) <= hash.size;
    }
    const qint64 symbolOffset = in.u32(hash.offset + 4);
    const qint64 bloomWords = in.u32(hash.offset + 8);
    const qint64 wordBytes = in.is64() ? 8 : 4;
    return buckets > 0 && bloomWords > 0 && symbolOffset <= symbolCount &&
           16 + wordBytes * bloomWords + 4 * buckets + 4 * (symbolCount - symbolOffset) <=
               hash.size;
}

ElfSymbols::Tables hashTables(const Reader& in, const QVector<Section>& sections, int symbolsIndex,
                              qint64 symbolCount)
{
    ElfSymbols::Tables tables;
    for (const ElfSymbols::HashKind kind : {ElfSymbols::GnuHash, ElfSymbols::SysvHash}) {
        for (const Section& section : sections) {
            const bool gnu = kind == ElfSymbols::GnuHash;
            if (section.type == (gnu ? shtGnuHash : shtHash) &&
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

// Each name a global or weak symbol gives lies inside the strings and ends
// there. Charged as the reader charges shared names: once per offset, which
// only a table whose names add up to more than the file may name needs
// sorting out.
bool namesHold(const Reader& in, const ElfSymbols::Tables& tables)
{
    QVector<quint32> offsets = ElfSymbols(tables).globalNameOffsets();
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

// The dynamic symbols, through the section headers: what the plugin needs
// and what a library offers, kept as the file's tables.
QString readSymbols(const Reader& in, const QVector<Section>& sections, ElfFile& file)
{
    const bool wide = in.is64();
    const qint64 entry = wide ? 24 : 16;
    for (int index = 0; index < sections.size(); ++index) {
        const Section& section = sections.at(index);
        if (section.type != shtDynsym)
            continue;
        if (section.entrySize != entry || section.size / entry > maxEntries)
            return QStringLiteral("the dynamic symbol table has a wrong entry size");
        if (section.link >= quint32(sections.size()))
            return QStringLiteral("the dynamic symbols' string table is missing");
        const Section& strings = sections.at(int(section.link));
        if (!in.fits(strings.offset, strings.size))
            return QStringLiteral("the dynamic symbols' string table lies outside the file");
        const qint64 count = section.size / entry;
        if (!in.takeEntries(count - 1))
            return QStringLiteral("the dynamic symbol tables hold more entries than the file");
        ElfSymbols::Tables tables = hashTables(in, sections, index, count);
        tables.symbols = in.bytes(section.offset, count * entry);
        tables.strings = in.bytes(strings.offset, strings.size);
        tables.littleEndian = in.isLittleEndian();
        tables.wide = wide;
        if (!namesHold(in, tables))
            return QStringLiteral("a dynamic symbol's name lies outside its table");
        file.dynamicSymbols = ElfSymbols(tables);
    }
    return QString();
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
        if (section.type != shtNobits && section.offset >= 0 &&
            section.name + wanted.size() <= names.size && in.bytes(at, wanted.size()) == wanted) {
            file.qtMetaDataOffset = section.offset;
            file.qtMetaDataSize = section.size;
            return;
        }
    }
}

// The program headers: every segment the loader reads lies inside the
// file, the loadable ones in ascending order; the dynamic segment is read
// through them.
QString readProgramHeaders(const Reader& in, ElfFile& file)
{
    const bool wide = in.is64();
    const qint64 phoff = in.word(wide ? 32 : 28);
    const qint64 phentsize = in.u16(wide ? 54 : 42);
    const qint64 phnum = in.u16(wide ? 56 : 44);
    if (phnum == 0)
        return QString();
    if (phoff < 0 || phentsize < (wide ? 56 : 32) || !in.fits(phoff, phnum * phentsize))
        return QStringLiteral("the program headers reach past the end of the file");
    QVector<Segment> loads;
    qint64 dynamicOffset = -1;
    qint64 dynamicSize = 0;
    for (qint64 i = 0; i < phnum; ++i) {
        const qint64 header = phoff + i * phentsize;
        const quint32 type = in.u32(header);
        const qint64 offset = in.word(header + (wide ? 8 : 4));
        const quint64 address = in.rawWord(header + (wide ? 16 : 8));
        const qint64 fileSize = in.word(header + (wide ? 32 : 16));
        if (type != ptLoad && type != ptInterp && type != ptDynamic)
            continue;
        if (!in.fits(offset, fileSize))
            return QStringLiteral("segment %1 reaches past the end of the file").arg(i + 1);
        if (type == ptLoad) {
            // The loader maps segments in ascending order, each at an
            // address that agrees with its offset in the file.
            const quint64 align = in.rawWord(header + (wide ? 48 : 28));
            const bool beyondUserSpace = address > quint64(std::numeric_limits<qint64>::max());
            if (align > 1 && (beyondUserSpace || (address - quint64(offset)) % align != 0))
                return QStringLiteral("segment %1's address and offset do not agree with its "
                                      "alignment")
                    .arg(i + 1);
            // Where the last one ends, unless that lies past every address.
            const Segment& last = loads.isEmpty() ? Segment{0, 0, 0} : loads.last();
            const bool endsInRange = last.address <= ~quint64(0) - quint64(last.size);
            if (!endsInRange || address < last.address + quint64(last.size))
                return QStringLiteral("the loadable segments are out of order");
            loads.append({address, offset, fileSize});
        }
        if (type == ptDynamic) {
            dynamicOffset = offset;
            dynamicSize = fileSize;
        }
    }
    return dynamicOffset < 0 ? QString() : readDynamic(in, loads, dynamicOffset, dynamicSize, file);
}

// The section headers, where there are any: each lies inside the file; the
// dynamic symbols and Qt's section are read through them.
QString readSectionHeaders(const Reader& in, ElfFile& file)
{
    const bool wide = in.is64();
    const qint64 shoff = in.word(wide ? 40 : 32);
    const qint64 shentsize = in.u16(wide ? 58 : 46);
    const qint64 shnum = in.u16(wide ? 60 : 48);
    if (shnum == 0)
        return QString();
    if (shoff < 0 || shentsize < (wide ? 64 : 40) || !in.fits(shoff, shnum * shentsize))
        return QStringLiteral("the section headers reach past the end of the file");
    QVector<Section> sections;
    for (qint64 i = 0; i < shnum; ++i) {
        const qint64 header = shoff + i * shentsize;
        const Section section{in.u32(header),
                              in.u32(header + 4),
                              in.word(header + (wide ? 24 : 16)),
                              in.word(header + (wide ? 32 : 20)),
                              in.u32(header + (wide ? 40 : 24)),
                              in.word(header + (wide ? 56 : 36))};
        const bool occupiesFile = section.type != shtNobits && section.type != 0; // not NULL
        if (occupiesFile && !in.fits(section.offset, section.size))
            return QStringLiteral("section %1 reaches past the end of the file").arg(i);
        sections.append(section);
    }
    QString problem = readSymbols(in, sections, file);
    if (problem.isEmpty())
        findQtMetaData(in, sections, in.u16(wide ? 62 : 50), file);
    return problem;
}

// Everything after the identification bytes.
ElfFile readHeaders(const Reader& in, ElfFile file)
{
    if (in.is64() && in.length() < 64)
        return broken(file, QStringLiteral("the ELF header is cut short"));
    file.type = in.u16(16);
    QString problem = readProgramHeaders(in, file);
    if (problem.isEmpty())
        problem = readSectionHeaders(in, file);
    return problem.isEmpty() ? file : broken(file, problem);
}

} // namespace

ElfIdentity readElfIdentity(const ByteSource& source)
{
    ElfIdentity identity;
    if (source.size() < 20)
        return identity;
    const int elfClass = source.byte(4);
    const int encoding = source.byte(5);
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2))
        return identity;
    identity.valid = true;
    identity.wordSize = elfClass == 2 ? 64 : 32;
    identity.littleEndian = encoding == 1;
    // e_machine, the first field after the identification and e_type.
    const quint16 first = source.byte(18);
    const quint16 second = source.byte(19);
    identity.machine = quint16(identity.littleEndian ? first | second << 8 : first << 8 | second);
    return identity;
}

ElfFile readElfFile(const ByteSource& source)
{
    ElfFile file;
    if (source.size() < 52)
        return broken(file, QStringLiteral("the ELF header is cut short"));
    const ElfIdentity identity = readElfIdentity(source);
    if (!identity.valid)
        return broken(file, QStringLiteral("the ELF header names no known class or byte order"));
    file.wordSize = identity.wordSize;
    file.machine = identity.machine;
    const Reader in(source, identity.littleEndian, identity.wordSize == 64);
    file = readHeaders(in, file);
    if (in.overBudget())
        file.problem = in.budgetProblem();
    return file;
}

QString elfMachineName(quint16 machine, int wordSize)
{
    switch (machine) {
    case 3:
        return QStringLiteral("32-bit x86");
    case 62:
        // A 32-bit file for x86-64 is the x32 ABI: 64-bit code, 32-bit pointers.
        return wordSize == 32 ? QStringLiteral("x32 (x86-64 with 32-bit pointers)")
                              : QStringLiteral("x86-64");
    case 40:
        return QStringLiteral("32-bit ARM");
    case 183:
        return QStringLiteral("AArch64");
    case 8:
        return QStringLiteral("%1-bit MIPS").arg(wordSize);
    case 21:
        return QStringLiteral("64-bit PowerPC");
    case 243:
        return QStringLiteral("%1-bit RISC-V").arg(wordSize);
    }
    return QStringLiteral("machine %1 (%2-bit)").arg(machine).arg(wordSize);
}

quint16 ownElfMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return 62;
#elif defined(Q_PROCESSOR_X86_32)
    return 3;
#elif defined(Q_PROCESSOR_ARM_64)
    return 183;
#elif defined(Q_PROCESSOR_ARM)
    return 40;
#else
    return 0;
#endif
}

int ownWordSize()
{
    return int(sizeof(void*) * 8);
}
