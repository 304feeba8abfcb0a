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

#include <QtCore/QStringList>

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
