/*
 * Keeps one temporary folder for the process; each function here reaches it through folder(), so
 * whichever runs first creates it. Files stay from one call to the next until they are overwritten
 * by name or cleared.
 */
#include "ScratchFile.h"

#include "FuzzCheck.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace pluginhost {
namespace fuzz {

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("plugin-host-fuzz-XXXXXX")));
    require(dir.isValid(), "scratch", "a scratch folder can be made");
    return dir;
}

} // namespace

QString scratchFolder()
{
    return folder().path();
}

QString writeScratchFile(const QString& name, const QByteArray& bytes)
{
    QString path = QDir(scratchFolder()).filePath(name);
    QFile file(path);
    // Opening makes no parent folder: a name such as host/a.dll needs host to exist already.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    require(file.write(bytes) == bytes.size(), "scratch", "a scratch file opened is written");
    return path;
}

void clearScratchFolder()
{
    QDir dir(scratchFolder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot |
                                             QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        // A real folder cannot be removed as a file, so it falls through to the recursive removal.
        if (!QFile::remove(path))
            QDir(path).removeRecursively();
    }
}

} // namespace fuzz
} // namespace pluginhost
