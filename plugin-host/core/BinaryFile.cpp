#include "BinaryFile.h"

#include "ElfFile.h"
#include "LoaderRules.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

void fromElf(const ElfFile& elf, const QString& path, BinaryFile& file)
{
    file.problem = elf.problem;
    file.machine = elfMachineName(elf.machine, elf.wordSize);
    file.machineCode = elf.machine;
    file.wordSize = elf.wordSize;
    switch (elf.type) {
    case ElfFile::Relocatable:
        file.kind = QStringLiteral("a relocatable object (a .o file, not yet linked)");
        break;
    case ElfFile::Executable:
        file.kind = QStringLiteral("an executable");
        break;
    case ElfFile::Shared:
        file.sharedLibrary = !elf.positionIndependentExecutable;
        file.kind = elf.positionIndependentExecutable ? QStringLiteral("an executable")
                                                      : QStringLiteral("a shared library");
        break;
    case ElfFile::Core:
        file.kind = QStringLiteral("a core dump");
        break;
    default:
        file.kind = QStringLiteral("an ELF file of type %1").arg(elf.type);
    }
#if defined(Q_OF_ELF)
    file.loadableHere = elf.machine == ownElfMachine() && elf.wordSize == ownWordSize();
#endif
    file.needed = elf.needed;
    file.searchPathIsRunPath = !elf.runPath.isEmpty();
    file.searchPath = file.searchPathIsRunPath ? elf.runPath : elf.rPath;
    // $ORIGIN is the real file's folder, as the loader (and Qt, which loads
    // the canonical path) sees it through any symbolic link; resolved only
    // for a file whose search path names it.
    if (file.searchPath.join(QLatin1Char(':')).contains(QLatin1String("ORIGIN"))) {
        const QString real = QFileInfo(path).canonicalFilePath();
        file.origin = QFileInfo(real.isEmpty() ? path : real).absolutePath();
    }
    file.elfSymbols = elf.dynamicSymbols;
    file.versionNeeds = elf.versionNeeds;
    file.versionDefinitions = elf.versionDefinitions;
    file.qtMetaDataOffset = elf.qtMetaDataOffset;
    file.qtMetaDataSize = elf.qtMetaDataSize;
}

void fromPe(const PeFile& pe, BinaryFile& file)
{
    file.problem = pe.problem;
    file.machine = peMachineName(pe.machine);
    file.machineCode = pe.machine;
    file.wordSize = pe.is64 ? 64 : 32;
    file.sharedLibrary = pe.isDll;
    file.kind = pe.isDll ? QStringLiteral("a Windows DLL") : QStringLiteral("a Windows executable");
#if defined(Q_OS_WIN)
    file.loadableHere = pe.machine == ownPeMachine();
#endif
    file.needed = pe.importedDlls;
    file.peExports = pe.exports;
    file.importsByDll = pe.importsByDll;
    file.delayLoaded = pe.delayLoadedDlls;
    file.forwardedExports = pe.forwardedExports;
    file.fileVersion = pe.fileVersion;
    file.linkerMajor = pe.linkerMajor;
    file.linkerMinor = pe.linkerMinor;
}

} // namespace

bool BinaryFile::exportsName(const QString& name) const
{
    return format == Elf ? elfSymbols.defines(name.toUtf8()) : peExports.contains(name.toUtf8());
}

QStringList BinaryFile::exports() const
{
    return format == Elf ? elfSymbols.definedNames() : peExports.names();
}

QStringList BinaryFile::undefinedSymbols() const
{
    return elfSymbols.undefinedNames();
}

BinaryFile readBinaryFile(const QString& path)
{
    QFile input(path);
    // The source reads blocks of its own; a second buffer only copies them.
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return BinaryFile();
    const ByteSource source(&input);
    BinaryFile file = readBinary(source, path);
    if (source.changed())
        file.problem = QStringLiteral("the file changed while it was read (is it being "
                                      "rewritten?)");
    return file;
}

BinaryFile readBinary(const ByteSource& source, const QString& path)
{
    BinaryFile file;
    const QByteArray head = source.bytes(0, 4);
    if (head.startsWith(elfMagic)) {
        file.format = BinaryFile::Elf;
        fromElf(readElfFile(source), path, file);
    } else if (head.startsWith("MZ")) {
        file.format = BinaryFile::Pe;
        fromPe(readPeFile(source), file);
    } else if (head == QByteArray("\xfe\xed\xfa\xce", 4) ||
               head == QByteArray("\xfe\xed\xfa\xcf", 4) ||
               head == QByteArray("\xce\xfa\xed\xfe", 4) ||
               head == QByteArray("\xcf\xfa\xed\xfe", 4) ||
               head == QByteArray("\xca\xfe\xba\xbe", 4)) {
        file.format = BinaryFile::MachO;
        file.kind = QStringLiteral("a Mach-O file (not read here)");
        file.sharedLibrary = true;
#if defined(Q_OS_DARWIN)
        file.loadableHere = true;
#endif
    }
    if (file.format == BinaryFile::Unknown || !file.problem.isEmpty())
        return file;
    // Where a loader looks: the ELF section by name, anywhere else past the first byte.
    const bool elf = file.format == BinaryFile::Elf;
    if (elf && file.qtMetaDataOffset < 0)
        return file;
    const qint64 from = elf ? file.qtMetaDataOffset : qtMetaDataScanStart;
    const qint64 to = elf ? file.qtMetaDataOffset + file.qtMetaDataSize : source.size();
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
    return file;
}

BinaryFile readBinary(const uchar* data, qint64 size, const QString& path)
{
    return readBinary(ByteSource(data, size), path);
}

bool elfLoadableHere(const QString& path)
{
#if defined(Q_OF_ELF)
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = input.read(20);
    if (!head.startsWith(elfMagic))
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

QString thisPlatformText()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("%1 Windows").arg(peMachineName(ownPeMachine()));
#elif defined(Q_OF_ELF)
    return QStringLiteral("%1 %2").arg(elfMachineName(ownElfMachine(), ownWordSize()),
#if defined(Q_OS_LINUX)
                                       QStringLiteral("Linux"));
#else
                                       QStringLiteral("Unix"));
#endif
#else
    return QStringLiteral("this platform");
#endif
}
