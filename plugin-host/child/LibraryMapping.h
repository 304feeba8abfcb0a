#ifndef LIBRARYMAPPING_H
#define LIBRARYMAPPING_H

// Whether the platform still has a library mapped into this process: what
// tells an unload that really happened from one Qt only reported. Where it
// cannot be known (no /proc/self/maps to read, another system), the answer
// is that it is still mapped: a library is never said to have left unseen.

#include <QtCore/QString>

namespace pluginhost {

bool isLibraryMapped(const QString& file);

} // namespace pluginhost

#endif // LIBRARYMAPPING_H
