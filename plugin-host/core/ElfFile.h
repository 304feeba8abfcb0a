#ifndef ELFFILE_H
#define ELFFILE_H

// What an ELF file (a Linux shared library, executable or object) says of
// itself, read from its headers: the kind of file, the machine and word
// size, the libraries it needs and where it asks for them to be looked for,
// and the dynamic symbols it defines and needs. Every offset and size is
// checked against the file; one that does not fit makes the file damaged.

#include "ByteSource.h"
#include "ElfFormat.h"
#include "ElfSymbols.h"
#include "FormatProblem.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/qglobal.h>

namespace pluginhost {

// The versions of one needed library's symbols a file requires (DT_VERNEED),
// less those marked weak, which the loader does not insist on.
struct ElfVersionNeed {
    QString file; // the library, as DT_NEEDED names it
    QStringList versions;
    QList<quint32> hashes; // vna_hash of each version, which ld.so matches too
};

struct ElfFile {
    FormatProblem problem;                      // none when the structure holds
    int type = 0;                               // e_type
    bool positionIndependentExecutable = false; // DF_1_PIE: a program, not a library
    int wordSize = 0;                           // 32 or 64
    quint16 machine = 0;                        // e_machine
    QString soname;
    QStringList needed;                     // DT_NEEDED, in order
    QStringList runPath;                    // DT_RUNPATH, split at ':', empty entries kept
    QStringList rPath;                      // DT_RPATH, ignored where there is a RUNPATH
    ElfSymbols dynamicSymbols;              // the last dynamic symbol table
    QList<ElfVersionNeed> versionNeeds;     // DT_VERNEED
    QStringList versionDefinitions;         // DT_VERDEF, less the file's own name
    QList<quint32> versionDefinitionHashes; // vd_hash of each of them
    // DT_VERDEF is there: without it ld.so checks none of the versions a
    // file needs of this one (dl-version.c, match_symbol), and lets it pass.
    bool definesVersions = false;
    // DT_BIND_NOW, DF_BIND_NOW or DF_1_NOW (linked -z now): ld.so binds
    // every relocation at load, the PLT's jump slots too.
    bool bindNow = false;
    // The dynamic symbols, by index, that only the PLT's jump slots name:
    // opened lazily (RTLD_LAZY), ld.so binds them at the function's first
    // call, every other named symbol at load. Empty where the relocation
    // tables could not be read, which leaves every name bound at load.
    QSet<quint32> boundAtFirstCall;
    // Qt's plugin section, found by its name as Qt's loader finds it; -1
    // where the file has none.
    qint64 qtMetaDataOffset = -1;
    qint64 qtMetaDataSize = 0;
};

// The first 20 bytes, which a loader checks before it takes a candidate:
// the class (word size), the byte order and the machine. Not valid where
// they name no known class or byte order, or the file is shorter.
struct ElfIdentity {
    bool valid = false;
    int wordSize = 0;
    bool littleEndian = true;
    quint16 machine = 0;
};
ElfIdentity readElfIdentity(const ByteSource& source);

ElfFile readElfBytes(const ByteSource& source);
inline ElfFile readElfBytes(const uchar* data, qint64 size)
{
    return readElfBytes(ByteSource(data, size));
}

} // namespace pluginhost

#endif // ELFFILE_H
