/*
 * Works out which file the dynamic loader would take for a needed library, without loading it. For
 * a bare name, findSharedObject tries the binary's own search path and LD_LIBRARY_PATH in order,
 * then the loader's cache, then the default folders. The first candidate that readBinaryFile
 * reports as loadable here wins, and the places searched are returned with it.
 */
#include "SoSearch.h"

#include "ElfFile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

namespace {

// The loader's cache, as `ldconfig -p` prints it: name -> paths.
const QHash<QString, QStringList>& loaderCache()
{
    // Filled at first use and kept for the life of the process. If no ldconfig could be run the
    // map stays empty, and lookups go on to the default folders.
    static const QHash<QString, QStringList> cache = [] {
        QHash<QString, QStringList> entries;
        for (const QString& program :
             {QStringLiteral("/sbin/ldconfig"), QStringLiteral("/usr/sbin/ldconfig")}) {
            if (!QFileInfo(program).isExecutable())
                continue;
            QProcess ldconfig;
            ldconfig.start(program, {QStringLiteral("-p")});
            // Also false when the program did not start; either way the next location is tried.
            if (!ldconfig.waitForFinished(10000))
                continue;
            const QStringList lines =
                QString::fromLocal8Bit(ldconfig.readAllStandardOutput()).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                const int arrow = line.indexOf(QLatin1String(" => "));
                // The heading line has no arrow. From "libz.so.1 (libc6) => /lib/libz.so.1" the
                // name is libz.so.1 and the path /lib/libz.so.1; a name listed again, as for
                // another architecture, gains a further path.
                if (arrow < 0)
                    continue;
                const QString name = line.left(arrow).trimmed().section(QLatin1Char(' '), 0, 0);
                entries[name] << line.mid(arrow + 4).trimmed();
            }
            break;
        }
        return entries;
    }();
    return cache;
}

QStringList defaultFolders()
{
    if (ownWordSize() == 64)
        return {QStringLiteral("/lib64"), QStringLiteral("/usr/lib64"), QStringLiteral("/lib"),
                QStringLiteral("/usr/lib")};
    return {QStringLiteral("/lib"), QStringLiteral("/usr/lib")};
}

} // namespace

// ld.so's order: RPATH (only without RUNPATH), LD_LIBRARY_PATH, RUNPATH,
// the cache, the default folders. A candidate for another machine is
// passed over, as the loader passes over it.
SoLookup findSharedObject(const QString& name, const BinaryFile& from)
{
    SoLookup dependency;
    QStringList folders;
    if (!from.searchPathIsRunPath)
        folders << from.searchPath;
    const QString libraryPath =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("LD_LIBRARY_PATH"));
    for (const QString& folder : libraryPath.split(QLatin1Char(':'))) {
        if (!folder.isEmpty())
            folders << folder;
    }
    if (from.searchPathIsRunPath)
        folders << from.searchPath;

    auto usable = [](const QString& path) {
        return QFileInfo(path).isFile() && readBinaryFile(path).loadableHere;
    };
    // A name with a slash is itself the path: no folder is tried and `searched` is not filled.
    if (name.contains(QLatin1Char('/'))) {
        dependency.path = usable(name) ? name : QString();
        return dependency;
    }
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(name);
        if (usable(candidate)) {
            dependency.path = candidate;
            break;
        }
    }
    if (dependency.path.isEmpty()) {
        for (const QString& candidate : loaderCache().value(name)) {
            if (usable(candidate)) {
                dependency.path = candidate;
                // Set for finds in the cache or the default folders, not for those through the
                // binary's path or LD_LIBRARY_PATH.
                dependency.system = true;
                break;
            }
        }
    }
    // Completes the list for the report, whether or not the library was found already. One entry
    // is now words, not a folder, so the search below takes defaultFolders() instead of this list.
    folders << QStringLiteral("the loader's cache") << defaultFolders();
    if (dependency.path.isEmpty()) {
        for (const QString& folder : defaultFolders()) {
            const QString candidate = QDir(folder).filePath(name);
            if (usable(candidate)) {
                dependency.path = candidate;
                dependency.system = true;
                break;
            }
        }
    }
    dependency.searched = folders;
    return dependency;
}
