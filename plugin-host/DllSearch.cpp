/*
 * Builds the list of folders Windows searches for a DLL and looks a name up in it. The order of
 * the list is the search order, so findDll returns the first match and earlier folders win. On
 * other systems the system folders are left out and the rest of the list is still built.
 */
#include "DllSearch.h"

#include "LoaderRules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

#if defined(Q_OS_WIN)
QString systemFolder(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, not a path; that and a
    // failure both give an empty string, which the caller drops.
    if (length == 0 || length >= MAX_PATH)
        return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, static_cast<int>(length)));
}
#endif

} // namespace

QStringList systemDllFolders()
{
    QStringList folders;
#if defined(Q_OS_WIN)
    folders << systemFolder(GetSystemDirectoryW) << systemFolder(GetWindowsDirectoryW);
#endif
    folders.removeAll(QString());
    return folders;
}

QStringList dllSearchFolders()
{
    QStringList folders;
    folders << QCoreApplication::applicationDirPath() << systemDllFolders();
    folders << QDir::currentPath();
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    for (const QString& folder : path.split(QDir::listSeparator())) {
        if (!folder.isEmpty())
            folders << QDir::fromNativeSeparators(folder);
    }
    folders.removeAll(QString());
    // Keeps the first of equal entries, so the search order stands.
    folders.removeDuplicates();
    return folders;
}

QString findDll(const QString& name, const QStringList& folders)
{
    if (isApiSetName(name))
        return name;
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder), name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return QString();
}
