#include "BinaryFile.h"

#include "ElfFile.h"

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
    // $ORIGIN is the real file's folder, as the loader (and Qt, which loads
    // the canonical path) sees it through any symbolic link.
    const QString real = QFileInfo(path).canonicalFilePath();
    file.origin = QFileInfo(real.isEmpty() ? path : real).absolutePath();
    file.searchPathIsRunPath = !elf.runPath.isEmpty();
    file.searchPath = file.searchPathIsRunPath ? elf.runPath : elf.rPath;
    file.exports = elf.exports;
    file.undefinedSymbols = elf.undefinedSymbols;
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
    file.exports = pe.exports;
    file.importsByDll = pe.importsByDll;
    file.delayLoaded = pe.delayLoadedDlls;
    file.forwardedExports = pe.forwardedExports;
}

} // namespace

BinaryFile readBinaryFile(const QString& path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return BinaryFile();
    const qint64 size = input.size();
    uchar* data = size > 0 ? input.map(0, size) : nullptr;
    BinaryFile file = readBinary(data, data ? size : 0, path);
    if (data)
        input.unmap(data);
    return file;
}

BinaryFile readBinary(const uchar* data, qint64 size, const QString& path)
{
    BinaryFile file;
    const QByteArray head = data ? QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                           int(qMin<qint64>(size, 4)))
                                 : QByteArray();
    if (head.startsWith("\x7f"
                        "ELF")) {
        file.format = BinaryFile::Elf;
        fromElf(readElfFile(data, size), path, file);
    } else if (head.startsWith("MZ")) {
        file.format = BinaryFile::Pe;
        fromPe(readPeFile(data, size), file);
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
    return file;
}

qint64 qtMetaDataMarker(const QByteArray& contents, const BinaryFile& file,
                        const QByteArray& marker)
{
    if (file.format == BinaryFile::Elf) {
        if (file.qtMetaDataOffset < 0 || file.qtMetaDataOffset > contents.size())
            return -1;
        const qint64 end =
            qMin<qint64>(contents.size(), file.qtMetaDataOffset + file.qtMetaDataSize);
        const QByteArray section =
            contents.mid(int(file.qtMetaDataOffset), int(end - file.qtMetaDataOffset));
        const int at = section.lastIndexOf(marker);
        return at < 0 ? -1 : file.qtMetaDataOffset + at;
    }
    const int at = contents.lastIndexOf(marker);
    return at > 0 ? at : -1;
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
