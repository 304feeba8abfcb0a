#include "FileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#endif

namespace pluginhost {

namespace {

// The first folder on the way to `path` that cannot be entered or listed,
// or empty: a file behind it looks missing to stat().
QString closedFolderOn(const QString& path)
{
    QFileInfo folder(QFileInfo(path).absolutePath());
    QString closed;
    while (true) {
        if (folder.exists() && folder.isDir() && (!folder.isExecutable() || !folder.isReadable()))
            closed = folder.absoluteFilePath();
        const QString parent = folder.absolutePath();
        if (parent == folder.absoluteFilePath())
            break;
        folder = QFileInfo(parent);
    }
    return closed;
}

// The nearest existing step on the way to `path` where it is a file, not a
// folder, or empty: then no file can be there at all.
QString fileOnTheWayTo(const QString& path)
{
    QFileInfo step(QFileInfo(path).absolutePath());
    while (!step.exists() && step.absolutePath() != step.absoluteFilePath())
        step = QFileInfo(step.absolutePath());
    return step.exists() && !step.isDir() ? step.absoluteFilePath() : QString();
}

} // namespace

Failure checkFileAccess(const QString& path)
{
    const QFileInfo info(path);
    // A name that is not valid in the system's encoding (UTF-8) reaches Qt
    // with replacement characters: no Qt program can open the file.
    if (!info.exists() && path.contains(QChar(QChar::ReplacementCharacter)))
        return Failure(Problem::Unreadable,
                       QStringLiteral("has a name that is not valid in the system's encoding, so "
                                      "Qt can neither open nor load it: rename it"));
    if (!info.exists() && info.isSymLink()) {
        // Followed link by link, as the system follows them.
        QStringList seen{info.absoluteFilePath()};
        QFileInfo link = info;
        while (link.isSymLink()) {
            const QString target = link.symLinkTarget();
            if (seen.contains(target) || seen.size() > 40)
                return Failure(Problem::Unreadable,
                               QStringLiteral("is a symbolic link that leads back to itself"));
            seen << target;
            link = QFileInfo(target);
        }
        return Failure(Problem::Missing,
                       QStringLiteral("is a symbolic link to %1, which does not "
                                      "exist")
                           .arg(QDir::toNativeSeparators(link.absoluteFilePath())));
    }
    if (!info.exists()) {
        const QString closed = closedFolderOn(path);
        if (!closed.isEmpty())
            return Failure(Problem::Unreadable,
                           QStringLiteral("cannot be reached: the folder %1 on its path may not be "
                                          "entered")
                               .arg(QDir::toNativeSeparators(closed)));
        const QString file = fileOnTheWayTo(path);
        if (!file.isEmpty())
            return Failure(Problem::Missing,
                           QStringLiteral("no such file: %1 on its path is a file, not a folder")
                               .arg(QDir::toNativeSeparators(file)));
        return Failure(Problem::Missing, QStringLiteral("no such file"));
    }
    if (info.isDir())
        return Failure(Problem::Directory, QStringLiteral("is a directory, not a plugin file"));
    // A FIFO, device or socket is never opened: reading one may block.
    if (!info.isFile())
        return Failure(Problem::NotSharedLibrary,
                       QStringLiteral("is not a regular file (a FIFO, device or socket), so not a "
                                      "shared library"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(Problem::Unreadable, QStringLiteral("cannot be read (permission denied?)"),
                       file.errorString());
    return Failure();
}

QStringList filesQtCannotName(const QString& folder)
{
    QStringList names;
#if defined(Q_OS_UNIX)
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        if (entry->d_type != DT_DIR && QFile::encodeName(name) != raw)
            names << name;
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder) // names are UTF-16 there, and Qt lists every one
#endif
    return names;
}

} // namespace pluginhost
