#ifndef METADATABLOCK_H
#define METADATABLOCK_H

// Qt's plugin metadata, as a Qt loader takes it from a file it has not
// loaded (qlibrary.cpp, findPatternUnloaded): the last marker inside the
// ELF file's .qtmetadata section, none in an ELF file without one, and the
// last marker after the first byte in any other file. After the marker
// comes binary JSON ("qbjs", written by moc up to Qt 5.11 and the only form
// Qt 5.6 reads) or, from Qt 5.12 on, a four-byte header and CBOR.

#include "ByteSource.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>

namespace pluginhost {

struct MetaDataBlock {
    enum Form { None, BinaryJson, Cbor };
    Form form = None;
    bool marked = false; // a marker was found, whatever followed it
    QByteArray bytes;    // from the form's first byte on, bounded
    qint64 offset = -1;  // of the form's first byte in the file
    // The binary JSON object's size as its header declares it.
    quint32 declaredSize = 0;
};

// Where Qt 5.6's loader, copying the block it found, reads past the pages
// it mapped of a file of `fileSize` bytes: it crashes there, in its plugin
// scan, before any of the plugin's code runs. The number of bytes it
// copies, or 0 where it stays within them.
qint64 qt56CopyPastTheFile(const MetaDataBlock& block, qint64 fileSize);

// Which loader looks: Qt 5.6's marker names the binary JSON form only; a Qt
// from 5.12 on takes either form after a shorter marker. This process's Qt
// may be either.
enum class MarkerOf { Qt56, ThisQt };

// Looked for among the markers that start in [from, to).
MetaDataBlock findMetaDataBlock(const ByteSource& source, qint64 from, qint64 to, MarkerOf loader);

// The block as this process's Qt reads it into the JSON it hands out:
// empty where it does not decode, or is in a form this Qt does not read.
// `decoded`, where given: whether it decoded to an object, an empty one too.
QJsonObject decodeMetaDataBlock(const MetaDataBlock& block, bool* decoded = nullptr);

// Whether the file holds a marker anywhere: a block Qt could not read.
bool hasAnyMetaDataMarker(const ByteSource& source);

} // namespace pluginhost

#endif // METADATABLOCK_H
