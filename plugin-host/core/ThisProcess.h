#ifndef THISPROCESS_H
#define THISPROCESS_H

// What plugin-host's own process is, in the formats' numbers: what a file
// must be built for to load here.

#include <QtCore/QString>
#include <QtCore/qglobal.h>

namespace pluginhost {

// The ELF machine and word size of this program's own build; 0 where it
// has no ELF machine number known here.
quint16 ownElfMachine();
int ownWordSize();
// The PE machine of this program's own build.
quint16 ownPeMachine();
// This process's own platform, in the words the readers' machines are
// named in: "x86-64 Linux".
QString thisPlatformText();

} // namespace pluginhost

#endif // THISPROCESS_H
