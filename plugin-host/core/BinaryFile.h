#ifndef BINARYFILE_H
#define BINARYFILE_H

// A file read from its own bytes the way a system loader reads it, in any
// of the formats Qt loads plugins from: a view over the format's own
// reading (ElfFile, PeFile), so that every other check can ask the same
// questions of either: what kind of file, for which machine, whether its
// structure holds, which libraries it needs and which names it exports.
// The words for its answers are made in FileWords.

#include "ElfFile.h"
#include "FormatProblem.h"
#include "MetaDataBlock.h"
#include "PeFile.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

struct BinaryFile {
    enum Format { Unknown, Elf, Pe, MachO };

    Format format = Unknown;
    ElfFile elf; // where the format is ELF
    PeFile pe;   // where the format is PE
    // The structure does not hold (the reader's damage), or the file
    // changed while it was read.
    FormatProblem problem;
    // ELF: the folder $ORIGIN names, where the search path names it.
    QString origin;
    // Qt's metadata block as this process's Qt finds it, and as the Kelvo
    // host's Qt 5.6 does.
    MetaDataBlock metaData;
    MetaDataBlock hostMetaData;
    // Each decoded once: empty where it does not decode. The host's Qt 5.6
    // reads its block where it decodes to an object, an empty one too.
    QJsonObject metaDataJson;
    QJsonObject hostMetaDataJson;
    bool hostReadsMetaData = false;
    // How many bytes the host's Qt 5.6 copies past the pages it mapped of
    // the file as it reads the block, dying there; 0 where it does not.
    qint64 hostLoaderOverread = 0;

    // The format's own machine number, and the word size: ELF's class,
    // PE32 or PE32+.
    quint16 machine() const;
    int wordSize() const;
    // What a plugin must be: an ELF shared library (not a program), a DLL.
    bool isSharedLibrary() const;
    // This process's format, machine and word size.
    bool loadableHere() const;
    // The libraries loaded with the file, as it names them (a DLL's
    // delay-loaded ones come on first use and are not among them).
    QStringList needed() const;
    // ELF: where the file asks its libraries to be looked for, as written
    // ($ORIGIN and the rest unexpanded); RUNPATH is searched after
    // LD_LIBRARY_PATH and for the file's own needs only, RPATH before it and
    // for the needs of every library loaded beneath the file too.
    QStringList searchPath() const;
    bool searchPathIsRunPath() const;

    // An exported name, looked up as the file's loader looks one up.
    bool exportsName(const QString& name) const;
    // Every exported name, in the file's order.
    QStringList exports() const;
    // ELF: what it needs from any library.
    QStringList undefinedSymbols() const;
};

// Reads a regular file; call only after checking that it is one. A file
// that changes while it is read is damaged, as far as this reading goes.
BinaryFile readBinaryFile(const QString& path);

// Reads a file's bytes; `path` is where it lies, for $ORIGIN.
BinaryFile readBinaryBytes(const ByteSource& source, const QString& path);
BinaryFile readBinaryBytes(const uchar* data, qint64 size, const QString& path);

// Whether an ELF file's header names this process's word size, byte order
// and machine, as a loader checks a candidate before it takes it.
bool elfLoadableHere(const QString& path);

} // namespace pluginhost

#endif // BINARYFILE_H
