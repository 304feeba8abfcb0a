#ifndef LOADERRULES_H
#define LOADERRULES_H

// The rules of the loaders plugin-host speaks for, each written once, with
// where it comes from: Qt 5's plugin loader, Windows' DLL loader and the
// names the Kelvo host's Qt and its kits give their DLLs.

#include "PeFormat.h"

#include <QtCore/QString>
#include <QtCore/qglobal.h>

namespace pluginhost {

// Qt 5's plugin loader (QLibraryPrivate::isPlugin): it takes a plugin of its
// own major version whose minor version is not newer than its own; the
// patch level does not count.
inline bool qtLoaderAccepts(int loaderVersion, int pluginVersion)
{
    return (pluginVersion & 0xff0000) == (loaderVersion & 0xff0000) &&
           (pluginVersion & 0x00ff00) <= (loaderVersion & 0x00ff00);
}

// Qt 5.6's plugin loader on Windows (qlibrary.cpp, isPlugin): after the
// version, it refuses a plugin whose metadata names the other build, "Cannot
// mix debug and release libraries"; on Unix it defines
// QT_NO_DEBUG_PLUGIN_CHECK and takes either build.
inline bool qtLoaderAcceptsBuild(bool windowsLoader, bool loaderDebug, bool pluginDebug)
{
    return !windowsLoader || loaderDebug == pluginDebug;
}
#if defined(Q_OS_UNIX)
constexpr bool qtChecksPluginBuildHere = false;
#else
constexpr bool qtChecksPluginBuildHere = true;
#endif

// Where Qt's loader looks for the metadata of a file it has not loaded
// (qlibrary.cpp, findPatternUnloaded): in an ELF file only inside this
// section, in any other file anywhere from this offset on.
constexpr const char* qtElfMetaDataSection = ".qtmetadata";
constexpr qint64 qtMetaDataScanStart = 1;

// How many bytes Qt 5.6's loader copies out of the file it mapped, from the
// first byte after its marker (qlibrary_p.h, fromRawMetaData): the declared
// size of the binary JSON object plus its 8-byte header, summed in 32 bits
// and handed to QByteArray as an int, which takes a negative size for a
// C string's. Qt 5.15 checks the size against the file; Qt 5.6 does not.
inline qint64 qt56MetaDataCopySize(quint32 declaredSize)
{
    return qint64(qint32(declaredSize + 8u));
}
// Both loaders map whole pages of the file (x86 and x86-64, Linux and
// Windows): past the page that holds its last byte, nothing is mapped.
constexpr qint64 mappedPageSize = 4096;

// Qt's loader takes a Unix file named *.debug for separate debug
// information and never loads it (qlibrary.cpp, updatePluginState).
inline bool qtTakesForDebugInformation(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return path.endsWith(QLatin1String(".debug"));
#else
    Q_UNUSED(path)
    return false;
#endif
}

// Qt's loader opens an ELF plugin with RTLD_LAZY unless the host sets
// QLibrary::ResolveAllSymbolsHint (qlibrary_unix.cpp, load_sys), and ld.so
// opens lazily unless LD_BIND_NOW holds anything (rtld.c, process_envvars):
// then it binds the PLT's jump slots at each function's first call, every
// other relocation at load. Windows binds every import at load.
inline bool ldSoOpensLazily()
{
    return qEnvironmentVariableIsEmpty("LD_BIND_NOW");
}

// A Unix system opens no path of PATH_MAX bytes or more.
constexpr int unixPathLimit = 4096;

// Windows' API sets (Microsoft, "Windows API sets"): an import named
// api-ms-... or ext-ms-... is a contract the system resolves to DLLs of its
// own, never a file to be found or shipped.
inline bool isApiSetName(const QString& dll)
{
    return dll.startsWith(QLatin1String("api-ms-"), Qt::CaseInsensitive) ||
           dll.startsWith(QLatin1String("ext-ms-"), Qt::CaseInsensitive);
}

// The API sets of the universal C runtime, which MSVC 2015 and later link.
constexpr char universalCrtApiSetPrefix[] = "api-ms-win-crt-";
inline bool isUniversalCrtApiSet(const QString& lower)
{
    return lower.startsWith(QLatin1String(universalCrtApiSetPrefix));
}

// The DLLs of Windows itself (lower case): part of every Windows machine,
// in its system folders. Taken from Wine's i386 DLL set, less Wine's own
// modules and the compilers' redistributable runtimes
// (scripts/windows-system-dlls.sh writes the list).
bool isWindowsSystemDll(const QString& lower);

// Qt 5's DLLs (lower case): Qt5Core.dll, Qt5Widgets.dll, ..., a "d" before
// ".dll" in a debug build (Qt5Cored.dll).
inline bool isQt5Dll(const QString& lower)
{
    return lower.startsWith(QLatin1String("qt5")) && lower.endsWith(QLatin1String(".dll"));
}
inline bool isDebugQt5Dll(const QString& lower)
{
    return isQt5Dll(lower) && lower.endsWith(QLatin1String("d.dll"));
}
inline QString qtCoreDll(bool debug)
{
    return debug ? QStringLiteral("Qt5Cored.dll") : QStringLiteral("Qt5Core.dll");
}

// A Qt 5 library of any platform, as a file names it: Qt5Gui.dll, libQt5Gui.so.5.
inline bool isQt5Library(const QString& name)
{
    return name.startsWith(QLatin1String("Qt5"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("libQt5"));
}

// What the Kelvo host's process is: a 32-bit (PE32) x86 image.
constexpr quint16 kelvoHostMachine = pe::machineI386;
inline bool isKelvoHostMachine(quint16 peMachine, int wordSize)
{
    return peMachine == kelvoHostMachine && wordSize == 32;
}

} // namespace pluginhost

#endif // LOADERRULES_H
