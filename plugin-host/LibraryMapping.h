#ifndef LIBRARYMAPPING_H
#define LIBRARYMAPPING_H

// Whether the platform still has a library mapped into this process: what
// tells an unload that really happened from one Qt only reported.

#include <QtCore/QString>

bool isLibraryMapped(const QString& file);

#endif // LIBRARYMAPPING_H
