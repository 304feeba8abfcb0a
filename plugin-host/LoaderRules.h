#ifndef LOADERRULES_H
#define LOADERRULES_H

// The rules of the loaders plugin-host speaks for, each written once, with
// where it comes from.

#include <QtCore/QString>

// Qt 5's plugin loader (QLibraryPrivate::isPlugin): it takes a plugin of its
// own major version whose minor version is not newer than its own; the
// patch level does not count.
inline bool qtLoaderAccepts(int loaderVersion, int pluginVersion)
{
    return (pluginVersion & 0xff0000) == (loaderVersion & 0xff0000) &&
           (pluginVersion & 0x00ff00) <= (loaderVersion & 0x00ff00);
}

// Windows' API sets (Microsoft, "Windows API sets"): an import named
// api-ms-... or ext-ms-... is a contract the system resolves to DLLs of its
// own, never a file to be found or shipped.
inline bool isApiSetName(const QString& dll)
{
    return dll.startsWith(QLatin1String("api-ms-"), Qt::CaseInsensitive) ||
           dll.startsWith(QLatin1String("ext-ms-"), Qt::CaseInsensitive);
}

// The DLLs of Windows itself that a 32-bit Qt 5.6 program imports, lower
// case: part of every Windows machine, in its system folders.
inline bool isWindowsSystemDll(const QString& lower)
{
    static const char* const dlls[] = {
        "kernel32.dll", "user32.dll",   "gdi32.dll",  "advapi32.dll", "shell32.dll",
        "ole32.dll",    "oleaut32.dll", "ntdll.dll",  "ws2_32.dll",   "version.dll",
        "shlwapi.dll",  "winmm.dll",    "msvcrt.dll", "ucrtbase.dll"};
    for (const char* dll : dlls) {
        if (lower == QLatin1String(dll))
            return true;
    }
    return false;
}

// PE's machine field (Microsoft, "PE Format"): IMAGE_FILE_MACHINE_I386, the
// Kelvo host's.
constexpr quint16 peMachineX86 = 0x014c;

#endif // LOADERRULES_H
