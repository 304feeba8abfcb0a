#include "DllSearch.h"

#include "CompilerKit.h"
#include "LoaderRules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace pluginhost {

namespace {

#if defined(Q_OS_WIN)
QString systemFolder(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, static_cast<int>(length)));
}
#endif

// After the executable's folder: the system folders, the current folder
// and PATH, which only a Windows machine has for a Windows DLL.
void appendSystemAndPath(DllSearchOrder& order)
{
#if defined(Q_OS_WIN)
    for (const QString& folder : systemDllFolders())
        order.places.append({QStringLiteral("the system folder"), folder});
    order.places.append({QStringLiteral("the current folder"), QDir::currentPath()});
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    for (const QString& folder : path.split(QDir::listSeparator())) {
        if (!folder.isEmpty())
            order.places.append({QStringLiteral("PATH"), QDir::fromNativeSeparators(folder)});
    }
#else
    order.systemByName = true;
#endif
}

// Windows compares names without case; off Windows the folder's own
// names are compared so.
QString fileIn(const QString& folder, const QString& name)
{
#if defined(Q_OS_WIN)
    const QFileInfo candidate(QDir(folder), name);
    return candidate.isFile() ? candidate.absoluteFilePath() : QString();
#else
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(file);
    }
    return QString();
#endif
}

// No file read: the system's or a kit's, known by its name alone.
DllLookup takenByName(const QString& name, const QString& rule)
{
    DllLookup found;
    found.path = name;
    found.foundBy = rule;
    found.system = true;
    found.takenByName = true;
    return found;
}

// Off Windows, a kit's runtime found nowhere: the host kit's own comes
// with its redistributable, installed on the machine, where the kit has one;
// MinGW's has none, so a host's folder that lacks it lacks it (the host's
// own program does not start); another kit's or build's is not the host's
// to give.
DllLookup runtimeTakenByName(const QString& name, const DllSearchOrder& order)
{
    const QString lower = name.toLower();
    const Runtime runtime = kitRuntimeOf(lower);
    if (runtime == Runtime::None)
        return DllLookup();
    if (order.hostKit == Kit::Unknown)
        return takenByName(name, QStringLiteral("a compiler kit's runtime, not in the host's "
                                                "folder; taken by name, as the host's kit is not "
                                                "known (not checked off Windows)"));
    const Kit kit = kitOfRuntime(lower);
    const bool hostsBuild = (runtime == Runtime::Debug) == order.hostDebug;
    if (kit != order.hostKit || !hostsBuild)
        return DllLookup();
    if (!kitHasRedistributable(kit)) {
        DllLookup missing;
        missing.missingBecause = QStringLiteral("%1's runtime, the host's own, which no "
                                                "redistributable installs: the host's folder "
                                                "must hold it")
                                     .arg(kitName(kit));
        return missing;
    }
    return takenByName(name, QStringLiteral("%1's runtime, not in the host's folder: installed "
                                            "with its redistributable; taken by name (not "
                                            "checked off Windows)")
                                 .arg(kitName(order.hostKit)));
}

bool isSystemFolder(const QString& folder)
{
    for (const QString& system : systemDllFolders()) {
        if (QString::compare(QDir(system).absolutePath(), QDir(folder).absolutePath(),
                             Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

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

DllSearchOrder processSearchOrder()
{
    DllSearchOrder order;
    order.executableFolder = QCoreApplication::applicationDirPath();
    order.places.append({QStringLiteral("the executable's folder"), order.executableFolder});
    appendSystemAndPath(order);
    return order;
}

DllSearchOrder hostSearchOrder(const QString& folder)
{
    DllSearchOrder order;
    order.hostsFolder = true;
    order.executableFolder = QDir(folder).absolutePath();
    const QDir dir(order.executableFolder);
    for (const QString& file : dir.entryList(QDir::Files)) {
        const QString lower = file.toLower();
        if (isQt5Dll(lower))
            order.loaded.insert(lower, dir.absoluteFilePath(file));
    }
    order.places.append({QStringLiteral("the host's folder"), order.executableFolder});
    appendSystemAndPath(order);
    return order;
}

DllLookup findDll(const QString& name, const DllSearchOrder& order)
{
    DllLookup found;
    if (isApiSetName(name))
        return takenByName(name, QStringLiteral("an API set of the system's"));
    const QString lower = name.toLower();
    const auto loaded = order.loaded.constFind(lower);
    if (loaded != order.loaded.constEnd()) {
        found.path = loaded.value();
        found.foundBy = QStringLiteral("loaded by the host already");
        found.loadedByHost = true;
        return found;
    }
    if (order.systemByName && isWindowsSystemDll(lower))
        return takenByName(name,
                           QStringLiteral("the system's, taken by name (not checked off Windows)"));
    // A name with a folder in it is no module name to search for.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return found;
    // A runtime in the host's folder is read as any other DLL there.
    for (const DllPlace& place : order.places) {
        found.path = fileIn(place.folder, name);
        if (found.path.isEmpty())
            continue;
        found.foundBy = place.foundBy;
        found.system = isSystemFolder(place.folder);
        return found;
    }
    if (order.systemByName)
        return runtimeTakenByName(name, order);
    return found;
}

QStringList searchedFolders(const DllSearchOrder& order)
{
    QStringList folders;
    for (const DllPlace& place : order.places)
        folders << place.folder;
    folders.removeDuplicates();
    return folders;
}

} // namespace pluginhost
