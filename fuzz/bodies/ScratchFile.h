#ifndef SCRATCHFILE_H
#define SCRATCHFILE_H

// A folder of this process's own, made once and removed at exit, for the
// targets that read what they are given from files as plugin-host does:
// through a ByteSource's blocks, the file system's names, the search for
// a library.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace pluginhost {
namespace fuzz {

QString scratchFolder();
// Writes `bytes` to `name` in the folder, replacing what was there; its
// path, or empty where the system takes no file of that name (too long).
QString writeScratchFile(const QString& name, const QByteArray& bytes);
// Empties the folder, for the next input's files.
void clearScratchFolder();

} // namespace fuzz
} // namespace pluginhost

#endif // SCRATCHFILE_H
