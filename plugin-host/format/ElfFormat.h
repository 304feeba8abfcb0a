#ifndef ELFFORMAT_H
#define ELFFORMAT_H

// The ELF format as the System V gABI and the GNU extensions lay it out:
// its numbers, and each record once per class (32 and 64-bit), chosen once
// per file by its identification bytes. The readers and the test writers
// both stand on this; neither writes an offset of its own.

#include "Field.h"

#include <QtCore/QString>
#include <QtCore/qglobal.h>

namespace elf {

using format::Field;

// The identification bytes, the same in every class.
constexpr char magic[] = "\x7f"
                         "ELF";
constexpr qint64 identSize = 16;
constexpr qint64 identClass = 4;
constexpr qint64 identData = 5;
constexpr qint64 identVersion = 6;
constexpr quint8 class32 = 1;
constexpr quint8 class64 = 2;
constexpr quint8 data2Lsb = 1;
constexpr quint8 data2Msb = 2;

// e_type
enum FileType : quint16 { etRel = 1, etExec = 2, etDyn = 3, etCore = 4 };

// e_machine
enum Machine : quint16 {
    em386 = 3,
    emMips = 8,
    emPpc64 = 21,
    emArm = 40,
    emX86_64 = 62,
    emAarch64 = 183,
    emRiscv = 243,
};

// p_type
enum SegmentType : quint32 { ptLoad = 1, ptDynamic = 2, ptInterp = 3 };

// sh_type
enum SectionType : quint32 {
    shtNull = 0,
    shtProgbits = 1,
    shtStrtab = 3,
    shtHash = 5,
    shtDynamic = 6,
    shtNobits = 8,
    shtDynsym = 11,
    shtGnuHash = 0x6ffffff6,
    shtGnuVersym = 0x6fffffff,
};

// d_tag
enum DynamicTag : qint64 {
    dtNull = 0,
    dtNeeded = 1,
    dtPltrelsz = 2,
    dtStrtab = 5,
    dtRela = 7,
    dtRelasz = 8,
    dtRelaent = 9,
    dtStrsz = 10,
    dtSoname = 14,
    dtRpath = 15,
    dtRel = 17,
    dtRelsz = 18,
    dtRelent = 19,
    dtPltrel = 20,
    dtJmprel = 23,
    dtBindNow = 24,
    dtRunpath = 29,
    dtFlags = 30,
    dtFlags1 = 0x6ffffffb,
    dtVerdef = 0x6ffffffc,
    dtVerdefnum = 0x6ffffffd,
    dtVerneed = 0x6ffffffe,
    dtVerneednum = 0x6fffffff,
};
constexpr quint64 df1Pie = 0x08000000; // DT_FLAGS_1: a program, not a library
// Every relocation bound at load, the PLT's too (linked -z now).
constexpr quint64 dfBindNow = 0x8; // DT_FLAGS
constexpr quint64 df1Now = 0x1;    // DT_FLAGS_1

// r_info's type: none, and the PLT's jump slot, which ld.so binds at a
// function's first call unless told to bind all at load; 0 where the
// machine has none known here.
constexpr quint32 rNone = 0;
quint32 jumpSlotType(quint16 machine);

// A symbol's binding and type, packed into st_info.
enum SymbolBinding : quint8 { stbLocal = 0, stbGlobal = 1, stbWeak = 2, stbGnuUnique = 10 };
enum SymbolType : quint8 {
    sttNotype = 0,
    sttObject = 1,
    sttFunc = 2,
    sttSection = 3,
    sttFile = 4,
    sttCommon = 5,
    sttTls = 6,
    sttGnuIfunc = 10,
};
// A symbol's visibility, the low bits of st_other.
enum SymbolVisibility : quint8 { stvDefault = 0, stvInternal = 1, stvHidden = 2, stvProtected = 3 };
constexpr quint16 shnUndef = 0;
constexpr quint16 shnAbs = 0xfff1;
// What ld.so binds a name to (do_lookup_x): a global, weak or GNU unique
// symbol; the last is how GCC gives one object to every library
// (libstdc++'s locale ids, a template's static locals).
inline bool bindsForOthers(int binding)
{
    return binding == stbGlobal || binding == stbWeak || binding == stbGnuUnique;
}
// What ld.so takes as a definition of a name (check_match): code or data
// (no section or file symbol), with a value (an absolute or thread-local
// one may have none), and not hidden or internal, which bind within their
// own file only (do_lookup_x).
inline bool definesForOthers(int type, quint64 value, quint16 shndx, int visibility)
{
    const bool codeOrData = type == sttNotype || type == sttObject || type == sttFunc ||
                            type == sttCommon || type == sttTls || type == sttGnuIfunc;
    const bool valued = value != 0 || shndx == shnAbs || type == sttTls;
    return codeOrData && valued && visibility != stvHidden && visibility != stvInternal;
}
inline quint8 symbolInfo(SymbolBinding binding, SymbolType type)
{
    return quint8(binding << 4 | type);
}

// vd_flags and vna_flags
constexpr quint16 verFlgBase = 1; // a definition naming the file itself
constexpr quint16 verFlgWeak = 2; // a need the loader does not insist on

// The records. Each layout names its fields; its size is the record's.
struct HeaderLayout { // ElfN_Ehdr, after the identification
    qint64 size;
    Field type, machine, version, entry, phoff, shoff, flags, ehsize, phentsize, phnum, shentsize,
        shnum, shstrndx;
};
struct ProgramHeaderLayout { // ElfN_Phdr
    qint64 size;
    Field type, flags, offset, vaddr, paddr, filesz, memsz, align;
};
struct SectionHeaderLayout { // ElfN_Shdr
    qint64 size;
    Field name, type, flags, addr, offset, sectionSize, link, info, addralign, entsize;
};
struct SymbolLayout { // ElfN_Sym
    qint64 size;
    Field name, value, symbolSize, info, other, shndx;
};
struct DynamicLayout { // ElfN_Dyn
    qint64 size;
    Field tag, value;
};
struct RelocationLayout { // ElfN_Rel, and ElfN_Rela with its addend
    qint64 size;
    Field offset, info;
};
// The GNU hash table's header; its Bloom filter's words are class-sized.
struct GnuHashLayout {
    qint64 size;
    Field nbuckets, symoffset, bloomSize, bloomShift;
};

// The layouts of one class.
struct Layout {
    int wordSize; // 32 or 64
    Field word;   // an address or a size; a Bloom filter's word
    HeaderLayout header;
    ProgramHeaderLayout programHeader;
    SectionHeaderLayout sectionHeader;
    SymbolLayout symbol;
    DynamicLayout dynamic;
    RelocationLayout rel, rela;
};
const Layout& layout(int wordSize);

// The version records (the GNU extension), the same in either class.
struct VerneedLayout {
    qint64 size;
    Field version, cnt, file, aux, next;
};
struct VernauxLayout {
    qint64 size;
    Field hash, flags, other, name, next;
};
struct VerdefLayout {
    qint64 size;
    Field version, flags, ndx, cnt, hash, aux, next;
};
struct VerdauxLayout {
    qint64 size;
    Field name, next;
};
constexpr VerneedLayout verneed{16,
                                {0, 2, "vn_version"},
                                {2, 2, "vn_cnt"},
                                {4, 4, "vn_file"},
                                {8, 4, "vn_aux"},
                                {12, 4, "vn_next"}};
constexpr VernauxLayout vernaux{16,
                                {0, 4, "vna_hash"},
                                {4, 2, "vna_flags"},
                                {6, 2, "vna_other"},
                                {8, 4, "vna_name"},
                                {12, 4, "vna_next"}};
constexpr VerdefLayout verdef{20,
                              {0, 2, "vd_version"},
                              {2, 2, "vd_flags"},
                              {4, 2, "vd_ndx"},
                              {6, 2, "vd_cnt"},
                              {8, 4, "vd_hash"},
                              {12, 4, "vd_aux"},
                              {16, 4, "vd_next"}};
constexpr VerdauxLayout verdaux{8, {0, 4, "vda_name"}, {4, 4, "vda_next"}};
constexpr GnuHashLayout gnuHash{
    16, {0, 4, "nbuckets"}, {4, 4, "symoffset"}, {8, 4, "bloom_size"}, {12, 4, "bloom_shift"}};
// .gnu.version: a 2-byte index per dynamic symbol into the file's versions,
// its top bit marking a version others do not bind to by default (hidden).
constexpr Field versymEntry{0, 2, "version index"};
constexpr quint16 versymHidden = 0x8000;
// The first index past the file's own name and its oldest version: below
// it, ld.so binds a need of no version to the name (dl-lookup.c).
constexpr quint16 verNdxFirstOwn = 3;
// A hash table's buckets and chains are 4-byte entries in either class.
constexpr Field hashEntry{0, 4, "hash entry"};
// The System V hash table: nbucket, nchain, then the buckets and the chains.
constexpr qint64 sysvHashHeaderSize = 8;
constexpr Field sysvNbucket{0, 4, "nbucket"};
constexpr Field sysvNchain{4, 4, "nchain"};

// The records decoded, in the format's own names.
struct Header {
    quint16 type, machine;
    quint64 phoff, shoff;
    quint16 phentsize, phnum, shentsize, shnum, shstrndx;
};
struct ProgramHeader {
    quint32 type;
    quint64 offset, vaddr, filesz, align;
};
struct SectionHeader {
    quint32 name, type;
    quint64 offset, size;
    quint32 link;
    quint64 entsize;
};
struct Symbol {
    quint32 name;
    quint8 info;
    quint16 shndx;
    quint64 value;
    quint8 other;

    quint8 binding() const { return info >> 4; }
    bool bindsForOthers() const { return elf::bindsForOthers(binding()); }
    bool defined() const { return shndx != shnUndef; }
    // A definition another file's need of the name binds to.
    bool definesForOthers() const
    {
        return defined() && bindsForOthers() &&
               elf::definesForOthers(info & 0xf, value, shndx, other & 0x3);
    }
};
struct DynamicEntry {
    qint64 tag;
    quint64 value;
};
struct Relocation { // r_info split as the class packs it
    quint32 symbol, type;
};
struct Verneed {
    quint16 cnt;
    quint32 file, aux, next;
};
struct Vernaux {
    quint16 flags;
    quint32 name, next;
};
struct Verdef {
    quint16 flags;
    quint32 aux, next;
};

// A file's class and byte order, chosen once from its identification; it
// decodes each record from the record's bytes.
class Form {
public:
    Form(int wordSize, bool littleEndian)
        : classLayout(&layout(wordSize))
        , little(littleEndian)
    {
    }

    const Layout& records() const { return *classLayout; }
    bool littleEndian() const { return little; }
    bool is64() const { return classLayout->wordSize == 64; }
    quint64 field(const uchar* record, const Field& field) const
    {
        return format::decode(record, field, little);
    }

    Header header(const uchar* record) const;
    ProgramHeader programHeader(const uchar* record) const;
    SectionHeader sectionHeader(const uchar* record) const;
    Symbol symbol(const uchar* record) const;
    DynamicEntry dynamicEntry(const uchar* record) const;
    Relocation relocation(const uchar* record) const; // either kind: r_info is where both have it
    Verneed verneed(const uchar* record) const;
    Vernaux vernaux(const uchar* record) const;
    Verdef verdef(const uchar* record) const;

private:
    const Layout* classLayout;
    bool little;
};

// "x86-64", "32-bit x86", "AArch64", ... or the machine number.
QString machineName(quint16 machine, int wordSize);

} // namespace elf

#endif // ELFFORMAT_H
