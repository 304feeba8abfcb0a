/*
 * Looks the library up by its resolved path: among the loaded modules on Windows, in the process's
 * memory map on Linux.
 */
#include "LibraryMapping.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace pluginhost {

bool isLibraryMapped(const QString& file)
{
    const QFileInfo info(file);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() resolves links, as the memory map does, but is empty for a file that no
    // longer exists; the absolute path then stands in.
    const QString path = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(path);
    return GetModuleHandleW(reinterpret_cast<const wchar_t*>(native.utf16())) != nullptr;
#elif defined(Q_OS_LINUX)
    // Read, not dlopen(RTLD_NOLOAD), which would itself hold a reference.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains(QFile::encodeName(path));
#else
    Q_UNUSED(path)
    return true;
#endif
}

} // namespace pluginhost
