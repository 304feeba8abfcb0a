#include "SoSearch.h"

#include "ElfFile.h"
#include "LoaderCache.h"
#include "ThisProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QSysInfo>

#include <functional>

namespace pluginhost {

namespace {

// The loader's cache, read once.
const LoaderCache& loaderCache()
{
    static const LoaderCache cache = [] {
        QFile file{QLatin1String(loaderCacheFile)};
        return LoaderCache(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }();
    return cache;
}

// The system's loader says where it looks last ("ld.so --help", glibc 2.33
// and later: the "system search path" lines); older loaders are asked
// nothing and their usual folders are taken.
QStringList defaultFolders()
{
    static const QStringList folders = [] {
        QStringList found;
        QProcess loader;
        loader.start(QStringLiteral("/usr/bin/ld.so"), {QStringLiteral("--help")});
        if (loader.waitForFinished(10000)) {
            for (const QString& line :
                 QString::fromLocal8Bit(loader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
                if (line.contains(QLatin1String("(system search path)")))
                    found << line.trimmed().section(QLatin1Char(' '), 0, 0);
            }
        }
        if (found.isEmpty() && ownWordSize() == 64)
            found = QStringList{QStringLiteral("/lib64"), QStringLiteral("/usr/lib64")};
        if (found.isEmpty() || ownWordSize() == 64)
            found << QStringLiteral("/lib") << QStringLiteral("/usr/lib");
        found.removeDuplicates();
        return found;
    }();
    return folders;
}

// $LIB: the loader's own library folder, the first it searches, less its "/".
QString libToken()
{
    const QStringList folders = defaultFolders();
    return folders.isEmpty() ? QStringLiteral("lib") : folders.first().mid(1);
}

// One entry of a search path as the loader reads it: an empty entry is the
// current folder; $ORIGIN, $LIB and $PLATFORM (each also in braces) are
// replaced, and nothing else, not even a name that merely begins so.
QString expandEntry(const QString& entry, const QString& origin)
{
    if (entry.isEmpty())
        return QStringLiteral(".");
    // $LIB asks the loader for its folders: only where an entry names it.
    const QList<QPair<QString, std::function<QString()>>> tokens = {
        {QStringLiteral("ORIGIN"), [&origin] { return origin; }},
        {QStringLiteral("LIB"), libToken},
        {QStringLiteral("PLATFORM"), QSysInfo::currentCpuArchitecture}};
    QString expanded;
    for (int i = 0; i < entry.size(); ++i) {
        bool replaced = false;
        if (entry.at(i) == QLatin1Char('$')) {
            for (const auto& token : tokens) {
                const QString braced = QLatin1Char('{') + token.first + QLatin1Char('}');
                int length = 0;
                if (entry.midRef(i + 1).startsWith(braced)) {
                    length = braced.size();
                } else if (entry.midRef(i + 1).startsWith(token.first)) {
                    const int after = i + 1 + token.first.size();
                    const bool nameGoesOn =
                        after < entry.size() &&
                        (entry.at(after).isLetterOrNumber() || entry.at(after) == QLatin1Char('_'));
                    length = nameGoesOn ? 0 : token.first.size();
                }
                if (length > 0) {
                    expanded += token.second();
                    i += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            expanded += entry.at(i);
    }
    return expanded;
}

QStringList expanded(const BinaryFile& file)
{
    QStringList folders;
    for (const QString& entry : file.searchPath())
        folders << expandEntry(entry, file.origin);
    return folders;
}

} // namespace

void prepareSharedObjectSearch()
{
#if defined(Q_OF_ELF)
    loaderCache();
    defaultFolders();
#endif
}

// ld.so's order (glibc, elf/dl-load.c): without a RUNPATH of its own, the
// RPATH of the library that needs the name, then of the one that loaded
// that, up to the plugin (a RUNPATH anywhere up the chain ends its RPATH);
// LD_LIBRARY_PATH; the RUNPATH of the library that needs it, which serves
// its own needs only; the cache; the loader's own folders. A candidate for
// another machine is passed over, as the loader passes over it.
SoLookup findSharedObject(const QString& name, const BinaryFile& from,
                          const QList<BinaryFile>& loaders)
{
    SoLookup dependency;
    QList<QPair<QString, QString>> places; // folder, the rule that names it
    const auto add = [&places](const QStringList& folders, const QString& rule) {
        for (const QString& folder : folders)
            places.append({folder, rule});
    };
    if (!from.searchPathIsRunPath()) {
        for (const BinaryFile& object : QList<BinaryFile>{from} + loaders) {
            if (!object.searchPathIsRunPath())
                add(expanded(object), QStringLiteral("RPATH"));
        }
    }
    const QString libraryPath = QString::fromLocal8Bit(qgetenv("LD_LIBRARY_PATH"));
    if (!libraryPath.isEmpty()) {
        // Colons or semicolons; an empty entry is the current folder.
        for (const QString& folder : QString(libraryPath)
                                         .replace(QLatin1Char(';'), QLatin1Char(':'))
                                         .split(QLatin1Char(':')))
            add({folder.isEmpty() ? QStringLiteral(".") : folder},
                QStringLiteral("LD_LIBRARY_PATH"));
    }
    if (from.searchPathIsRunPath())
        add(expanded(from), QStringLiteral("RUNPATH"));

    auto usable = [](const QString& path) {
        return QFileInfo(path).isFile() && elfLoadableHere(path);
    };
    if (name.contains(QLatin1Char('/'))) {
        dependency.path = usable(name) ? name : QString();
        dependency.foundBy = QStringLiteral("the path it names");
        return dependency;
    }
    const auto take = [&dependency](const QString& path, const QString& rule, bool system) {
        dependency.path = path;
        dependency.foundBy = rule;
        dependency.system = system;
    };
    for (const auto& place : places) {
        const QString candidate = QDir(place.first).filePath(name);
        if (usable(candidate)) {
            take(candidate, place.second, false);
            break;
        }
    }
    if (dependency.path.isEmpty()) {
        for (const QString& candidate : loaderCache().pathsOf(name)) {
            if (usable(candidate)) {
                take(candidate, QStringLiteral("the loader's cache"), true);
                break;
            }
        }
    }
    if (dependency.path.isEmpty()) {
        for (const QString& folder : defaultFolders()) {
            const QString candidate = QDir(folder).filePath(name);
            if (usable(candidate)) {
                take(candidate, QStringLiteral("the loader's own folders"), true);
                break;
            }
        }
    }
    // Where it looked, said only of a library it did not find.
    if (dependency.path.isEmpty()) {
        for (const auto& place : places)
            dependency.searched << place.first;
        dependency.searched << QStringLiteral("the loader's cache") << defaultFolders();
    }
    return dependency;
}

} // namespace pluginhost
