#include "BinaryFile.h"

#include "ElfFile.h"
#include "LoaderRules.h"
#include "MachOFormat.h"
#include "ThisProcess.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace pluginhost {

namespace {

// $ORIGIN is the real file's folder, as the loader (and Qt, which loads the
// canonical path) sees it through any symbolic link; resolved only for a
// file whose search path names it.
QString originOf(const QStringList& searchPath, const QString& path)
{
    if (!searchPath.join(QLatin1Char(':')).contains(QLatin1String("ORIGIN")))
        return QString();
    const QString real = QFileInfo(path).canonicalFilePath();
    return QFileInfo(real.isEmpty() ? path : real).absolutePath();
}

// The file's format, its reader's value and Qt's metadata, from its bytes.
BinaryFile readFrom(const ByteSource& source, const QString& path)
{
    BinaryFile file;
    const QByteArray head = source.bytes(0, 4);
    if (head.startsWith(elf::magic)) {
        file.format = BinaryFile::Elf;
        file.elf = readElfBytes(source);
        file.problem = file.elf.problem;
        file.origin = originOf(file.searchPath(), path);
    } else if (head.startsWith(pe::dosMagic)) {
        file.format = BinaryFile::Pe;
        file.pe = readPeBytes(source);
        file.problem = file.pe.problem;
    } else if (macho::isMagic(head)) {
        file.format = BinaryFile::MachO;
    }
    if (file.format == BinaryFile::Unknown || file.problem)
        return file;
    // Where a loader looks: the ELF section by name, anywhere else past the first byte.
    const bool elf = file.format == BinaryFile::Elf;
    if (elf && file.elf.qtMetaDataOffset < 0)
        return file;
    const qint64 from = elf ? file.elf.qtMetaDataOffset : qtMetaDataScanStart;
    const qint64 to = elf ? file.elf.qtMetaDataOffset + file.elf.qtMetaDataSize : source.size();
    file.metaData = findMetaDataBlock(source, from, to, MarkerOf::ThisQt);
    // Qt 5.6's marker is the longer one: the same block, unless what this
    // Qt found last is not binary JSON.
    const bool same = !file.metaData.marked || file.metaData.form == MetaDataBlock::BinaryJson;
    bool decoded = false;
    file.metaDataJson = decodeMetaDataBlock(file.metaData, &decoded);
    if (same) {
        file.hostMetaData = file.metaData;
        file.hostMetaDataJson = file.metaDataJson;
        file.hostReadsMetaData = decoded && file.metaData.form == MetaDataBlock::BinaryJson;
    } else {
        file.hostMetaData = findMetaDataBlock(source, from, to, MarkerOf::Qt56);
        file.hostMetaDataJson = decodeMetaDataBlock(file.hostMetaData, &file.hostReadsMetaData);
    }
    file.hostLoaderOverread = qt56CopyPastTheFile(file.hostMetaData, source.size());
    return file;
}

} // namespace

quint16 BinaryFile::machine() const
{
    return format == Elf ? elf.machine : format == Pe ? pe.machine : 0;
}

int BinaryFile::wordSize() const
{
    return format == Elf ? elf.wordSize : format == Pe ? (pe.is64 ? 64 : 32) : 0;
}

bool BinaryFile::isSharedLibrary() const
{
    switch (format) {
    case Elf:
        return elf.type == elf::etDyn && !elf.positionIndependentExecutable;
    case Pe:
        return pe.isDll;
    case MachO:
        return true;
    case Unknown:
        break;
    }
    return false;
}

bool BinaryFile::loadableHere() const
{
#if defined(Q_OF_ELF)
    return format == Elf && elf.machine == ownElfMachine() && elf.wordSize == ownWordSize();
#elif defined(Q_OS_WIN)
    return format == Pe && pe.machine == ownPeMachine();
#elif defined(Q_OS_DARWIN)
    return format == MachO;
#else
    return false;
#endif
}

QStringList BinaryFile::needed() const
{
    return format == Elf ? elf.needed : format == Pe ? pe.importedDlls() : QStringList();
}

QStringList BinaryFile::searchPath() const
{
    return searchPathIsRunPath() ? elf.runPath : elf.rPath;
}

bool BinaryFile::searchPathIsRunPath() const
{
    return !elf.runPath.isEmpty();
}

bool BinaryFile::exportsName(const QString& name) const
{
    return format == Elf ? elf.dynamicSymbols.defines(name.toUtf8())
                         : pe.exports.contains(name.toUtf8());
}

QStringList BinaryFile::exports() const
{
    return format == Elf ? elf.dynamicSymbols.definedNames() : pe.exports.names();
}

QStringList BinaryFile::undefinedSymbols() const
{
    return elf.dynamicSymbols.undefinedNames();
}

BinaryFile readBinaryFile(const QString& path)
{
    QFile input(path);
    // The source reads blocks of its own; a second buffer only copies them.
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return BinaryFile();
    return readBinaryBytes(ByteSource(&input), path);
}

BinaryFile readBinaryBytes(const ByteSource& source, const QString& path)
{
    BinaryFile file = readFrom(source, path);
    // Whatever the bytes seemed to say, they are not one file's.
    if (source.changed())
        file.problem = damageAt(FormatProblem::FileChanged, -1);
    return file;
}

BinaryFile readBinaryBytes(const uchar* data, qint64 size, const QString& path)
{
    return readBinaryBytes(ByteSource(data, size), path);
}

bool elfLoadableHere(const QString& path)
{
#if defined(Q_OF_ELF)
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    // The identification and e_machine, which end at the same place in either class.
    const QByteArray head = input.read(elf::layout(32).header.machine.end());
    if (!head.startsWith(elf::magic))
        return false;
    const ElfIdentity identity =
        readElfIdentity(ByteSource(reinterpret_cast<const uchar*>(head.constData()), head.size()));
    const bool thisByteOrder = identity.littleEndian == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    return identity.valid && thisByteOrder && identity.wordSize == ownWordSize() &&
           identity.machine == ownElfMachine();
#else
    Q_UNUSED(path)
    return false;
#endif
}

} // namespace pluginhost
