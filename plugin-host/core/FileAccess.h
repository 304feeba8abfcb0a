#ifndef FILEACCESS_H
#define FILEACCESS_H

// Whether a named plugin file is there to be read at all, and if not, why
// in the file system's own terms: a missing file, a broken link, a folder
// that may not be entered, a FIFO never opened.

#include "Verdict.h"

#include <QtCore/QString>

namespace pluginhost {

Failure checkFileAccess(const QString& path);

} // namespace pluginhost

#endif // FILEACCESS_H
