#ifndef PEFILE_H
#define PEFILE_H

// What a PE file (a Windows DLL or executable) says of itself, read from its
// headers: whether they hold together, the machine it is built for and the
// DLLs it imports. Windows' loader refuses a file with a bare code; this
// says why. Every offset and size is checked against the file.

#include "ByteSource.h"
#include "FormatProblem.h"
#include "PeExports.h"
#include "PeFormat.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/qglobal.h>

namespace pluginhost {

struct PeImport {
    QString dll;             // as the import directory spells it
    QStringList functions;   // imported by name
    QList<quint16> hints;    // each name's hint: its index in the DLL's name table, likely
    QList<quint16> ordinals; // imported by number
};

struct PeFile {
    FormatProblem problem; // none when the structure holds
    quint16 machine = 0;
    bool isDll = false;
    bool is64 = false;            // PE32+
    QList<PeImport> imports;      // per DLL, in the import directory's order
    QList<PeImport> delayImports; // loaded on first use, from the delay-load directory
    PeExports exports;            // exported names and ordinals, forwarders among them
    // The version resource's file version, major.minor.patch.build in
    // 16-bit parts; 0 where the file has none.
    quint64 fileVersion = 0;
    // The optional header's linker version, which each linker writes its own.
    quint8 linkerMajor = 0;
    quint8 linkerMinor = 0;

    // The DLLs, as each directory spells them.
    QStringList importedDlls() const;
    QStringList delayLoadedDlls() const;
};

PeFile readPeBytes(const ByteSource& source);
inline PeFile readPeBytes(const uchar* data, qint64 size)
{
    return readPeBytes(ByteSource(data, size));
}

} // namespace pluginhost

#endif // PEFILE_H
