#ifndef PEBUILDER_H
#define PEBUILDER_H

// A minimal PE file built in memory, laid out as a linker lays out a DLL:
// the DOS stub's pointer, the COFF and optional headers (PE32 or PE32+), one
// section holding the export directory, the import directory and the
// delay-load directory. The layout says where each structure landed and the
// format's records name each field, so that a test can damage exactly one
// field by its name.

#include "ByteWriter.h"
#include "PeFormat.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QStringList>

struct PeImportSpec {
    QString dll;
    QStringList functions;   // by name
    QList<quint16> ordinals; // by ordinal
    bool delayLoaded = false;
};

struct PeExportSpec {
    QString name;
    QString forwardedTo; // "OTHER.Function": a forwarded export
};

struct PeSpec {
    bool pe32Plus = false;
    quint16 machine = pe::machineI386;
    bool dll = true;
    QString name = QStringLiteral("fixture.dll");
    QList<PeImportSpec> imports;
    QList<PeExportSpec> exports;
    // The linker's own mark in the optional header; 0.0 names no linker.
    quint8 linkerMajor = 0;
    quint8 linkerMinor = 0;
    // The name table as a linker writes it, sorted for the loader's binary
    // search; false keeps the order given, as no linker does.
    bool sortedNames = true;
    quint32 ordinalBase = 1; // the first export's ordinal
    // The hint an imported name carries, by name; 0 where not given.
    QMap<QString, quint16> hints;
    QList<QByteArray> data; // placed in the section, in this order, after the tables
};

struct PeLayout {
    qint64 coffHeader = 0;      // machine, section count, ..., characteristics
    qint64 optionalHeader = 0;  // its magic first
    qint64 dataDirectories = 0; // the first data directory entry
    qint64 sectionTable = 0;
    qint64 section = 0;              // the one section's raw data in the file
    qint64 exportDirectory = 0;      // in the file; 0 without exports
    qint64 exportNames = 0;          // the first entry of its name pointer table
    qint64 importDirectory = 0;      // the first descriptor; 0 without imports
    qint64 firstLookupTable = 0;     // the first import's lookup table
    qint64 delayImportDirectory = 0; // the first delay-load descriptor; 0 without
};

struct BuiltPe {
    QByteArray bytes;
    PeLayout layout;
};

BuiltPe buildPe(const PeSpec& spec);

#endif // PEBUILDER_H
