#ifndef LIBRARYMAPPING_H
#define LIBRARYMAPPING_H

// Whether the platform still has a library mapped into this process: what
// tells a real unload from one Qt only reported.

#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/qglobal.h>

#if defined(Q_OS_WIN)
#include <QtCore/QDir>

#include <windows.h>
#else
#include <QtCore/QFile>
#endif

inline bool isLibraryMapped(const QString& file)
{
    const QString path = QFileInfo(file).canonicalFilePath();
#if defined(Q_OS_WIN)
    const QString native = QDir::toNativeSeparators(path);
    return GetModuleHandleW(reinterpret_cast<const wchar_t*>(native.utf16())) != nullptr;
#else
    // Read, not dlopen(RTLD_NOLOAD), which would itself hold a reference.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    return maps.readAll().contains(path.toLocal8Bit());
#endif
}

#endif // LIBRARYMAPPING_H
