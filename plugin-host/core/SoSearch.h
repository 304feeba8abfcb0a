#ifndef SOSEARCH_H
#define SOSEARCH_H

// Where the system's loader (ld.so) finds the shared libraries a file needs:
// its RPATH or RUNPATH, LD_LIBRARY_PATH, the loader's cache and the default
// folders. Beside DllSearch, which is Windows' way.

#include "BinaryFile.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

struct SoLookup {
    QString path;         // empty where the loader finds nothing
    bool system = false;  // found in the cache or a default folder
    QString foundBy;      // which part of the order found it: "RUNPATH", "the loader's cache", ...
    QStringList searched; // where it looked, in order, where it found nothing
};

// `name` as `requester` names it, looked up with `requester`'s search path
// and the RPATHs of `loaders`, the libraries above it, nearest first.
// Reads, once, what the search asks the system (the loader's cache, its
// own folders): called before threads share the search, so that each finds
// them made.
void prepareSharedObjectSearch();

SoLookup findSharedObject(const QString& name, const BinaryFile& requester,
                          const QList<BinaryFile>& loaders);

} // namespace pluginhost

#endif // SOSEARCH_H
