#ifndef ELFBUILDER_H
#define ELFBUILDER_H

// A minimal ELF file built in memory, as a linker lays out a shared library:
// the header, a loadable segment over the whole file and the dynamic
// segment, the dynamic string table, symbols and section headers. Either
// word size, either byte order; the layout says where each table landed and
// the format's records name each field, so that a test can damage exactly
// one field by its name.

#include "ByteWriter.h"
#include "ElfFormat.h"

#include <QtCore/QPair>
#include <QtCore/QStringList>
#include <QtCore/QVector>

// A relocation naming one of the spec's undefined symbols, by its place
// among them, with a type of the machine's.
struct ElfRelocationSpec {
    int undefined;
    quint32 type;
};

struct ElfSpec {
    int wordSize = 64;
    bool littleEndian = true;
    quint16 type = elf::etDyn;
    quint16 machine = elf::emX86_64;
    QStringList needed;
    QString soname;
    QString runPath;
    QString rPath;
    QStringList exports;
    QStringList undefinedSymbols;
    QByteArray readOnlyData; // a .rodata section, where not empty
    QByteArray qtMetaData;   // Qt's .qtmetadata section, where not empty
    // The relocations bound at load (DT_RELA in a 64-bit file, DT_REL in a
    // 32-bit one), then the PLT's (DT_JMPREL) right after them, of the same
    // kind; written where there are any.
    QVector<ElfRelocationSpec> relocations;
    QVector<ElfRelocationSpec> jumpSlots;
    // DT_RELASZ (DT_RELSZ) counts the jump slots as well, as some linkers
    // write it.
    bool jumpSlotsCounted = false;
    QVector<QPair<qint64, quint64>> moreDynamic; // entries of any tag, before DT_STRTAB
};

// The sections every built file has, in this order after the null one.
enum ElfSection { sectionDynstr = 1, sectionDynsym, sectionDynamic, sectionShstrtab };

struct ElfLayout {
    const elf::Layout* records = nullptr; // the class's records, each field named
    qint64 programHeaders = 0;            // the PT_LOAD entry, then PT_DYNAMIC
    qint64 strings = 0;                   // .dynstr
    qint64 stringsSize = 0;
    qint64 symbols = 0;       // .dynsym, its null entry first
    int symbolCount = 0;      // after the null entry: the exports, then the undefined
    qint64 dynamic = 0;       // DT_NEEDED entries first
    qint64 dynamicStrtab = 0; // the DT_STRTAB entry, after the spec's own
    qint64 relocations = 0;   // the relocations bound at load, then the jump slots
    qint64 readOnlyData = 0;
    qint64 qtMetaData = 0;
    qint64 sectionHeaders = 0; // null, .dynstr, .dynsym, .dynamic, .shstrtab, then the rest
};

struct BuiltElf {
    QByteArray bytes;
    ElfLayout layout;
};

BuiltElf buildElf(const ElfSpec& spec);

#endif // ELFBUILDER_H
