#ifndef BINARYFILE_H
#define BINARYFILE_H

// A file read from its own bytes the way a system loader reads it, in any
// of the formats Qt loads plugins from, so that every other check can ask
// the same questions: what kind of file, for which machine, whether its
// structure holds, which libraries it needs and which names it imports and
// exports.

#include "ElfFile.h"
#include "MetaDataBlock.h"
#include "PeFile.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct BinaryFile {
    enum Format { Unknown, Elf, Pe, MachO };

    Format format = Unknown;
    QString problem;            // the structure does not hold: a damaged file
    QString kind;               // "a shared library", "a relocatable object", "a Windows DLL", ...
    bool sharedLibrary = false; // what a plugin must be
    QString machine;            // "x86-64", "32-bit x86", ...
    quint16 machineCode = 0;    // the format's own machine number
    int wordSize = 0;           // 32 or 64: ELF's class, PE32 or PE32+
    bool loadableHere = false;  // this process's format, machine and word size
    QStringList needed;         // libraries, as the file names them
    // ELF: where the file asks its libraries to be looked for, as written
    // ($ORIGIN and the rest unexpanded); RUNPATH is searched after
    // LD_LIBRARY_PATH and for the file's own needs only, RPATH before it and
    // for the needs of every library loaded beneath the file too.
    QStringList searchPath;
    bool searchPathIsRunPath = false;
    QString origin;                     // the folder $ORIGIN names, where the search path names it
    ElfSymbols elfSymbols;              // ELF: what it defines and needs
    PeExports peExports;                // PE: the names it exports
    QList<ElfVersionNeed> versionNeeds; // ELF: versions required of each library
    QStringList versionDefinitions;     // ELF: versions this file defines
    QList<PeImport> importsByDll;       // PE: names per DLL
    QStringList delayLoaded;            // PE: DLLs loaded on first use, not with the file
    QMap<QString, QString> forwardedExports; // PE: name -> "DLL.Function"
    quint64 fileVersion = 0;                 // PE: the version resource's, where any
    quint8 linkerMajor = 0;                  // PE: the linker's version, its own mark
    quint8 linkerMinor = 0;
    // ELF: Qt's plugin section, where the file has one.
    qint64 qtMetaDataOffset = -1;
    qint64 qtMetaDataSize = 0;
    // Qt's metadata block as this process's Qt finds it, and as the Kelvo
    // host's Qt 5.6 does.
    MetaDataBlock metaData;
    MetaDataBlock hostMetaData;
    // Each decoded once: empty where it does not decode. The host's Qt 5.6
    // reads its block where it decodes to an object, an empty one too.
    QJsonObject metaDataJson;
    QJsonObject hostMetaDataJson;
    bool hostReadsMetaData = false;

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

// Reads a file's contents; `path` is where it lies, for $ORIGIN.
BinaryFile readBinary(const ByteSource& source, const QString& path);
BinaryFile readBinary(const uchar* data, qint64 size, const QString& path);

// Whether an ELF file's header names this process's word size, byte order
// and machine, as a loader checks a candidate before it takes it.
bool elfLoadableHere(const QString& path);

// This process's own platform, in the same words: "x86-64 Linux".
QString thisPlatformText();

#endif // BINARYFILE_H
