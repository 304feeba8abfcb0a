#include "LibraryMapping.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

bool isLibraryMapped(const QString& file)
{
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    return GetModuleHandleW(reinterpret_cast<const wchar_t*>(native.utf16())) != nullptr;
#elif defined(Q_OS_LINUX)
    // Read, not dlopen(RTLD_NOLOAD), which would itself hold a reference.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(QFile::encodeName(QFileInfo(file).canonicalFilePath()));
#else
    Q_UNUSED(file)
    return false; // not known here: taken as gone
#endif
}
