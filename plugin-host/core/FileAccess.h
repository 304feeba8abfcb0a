#ifndef FILEACCESS_H
#define FILEACCESS_H

// Whether a named plugin file is there to be read at all, and if not, why
// in the file system's own terms: a missing file, a broken link, a folder
// that may not be entered, a FIFO never opened.

#include "Verdict.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

Failure checkFileAccess(const QString& path);

// The files in `folder` whose names Qt cannot list, being invalid in the
// system's encoding: a folder scan of Qt's, the host's own included, passes
// over them in silence. Each as Qt would name it, with replacement
// characters, which checkFileAccess() then says so of.
QStringList filesQtCannotName(const QString& folder);

} // namespace pluginhost

#endif // FILEACCESS_H
