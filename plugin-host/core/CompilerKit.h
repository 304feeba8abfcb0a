#ifndef COMPILERKIT_H
#define COMPILERKIT_H

// The compiler kit a Windows DLL was built with, read from all the evidence
// in it: every kit links its own C and C++ runtime by name (each runtime
// import counts, not the first alone), and each compiler decorates C++
// names its own way (GCC "_Z...", MSVC "?..."). Qt 5.6 came for three
// 32-bit kits. Evidence that disagrees leaves the kit unknown, and says so. A plugin and the host's
// Qt must share one: their C++ names and their virtual tables are laid out by the compiler. Debug
// or release is read the same way: a debug build imports the debug runtime and the debug Qt (a "d"
// before ".dll").

#include "BinaryFile.h"

#include <QtCore/QString>

namespace pluginhost {

enum class Kit { Unknown, Msvc2013, Msvc2015, MinGW };

struct KitFacts {
    Kit kit = Kit::Unknown;
    QString evidence;     // what says so: "imports VCRUNTIME140.dll"
    QString disagreement; // where the evidence disagrees, how
    bool debug = false;
    QString debugEvidence; // where debug: "imports Qt5Cored.dll"
};

// "MSVC 2013", "MSVC 2015 or later", "MinGW", "an unknown kit".
QString kitName(Kit kit);

KitFacts kitOf(const BinaryFile& file);

// Whether a DLL (lower case) is one of the kits' runtimes, and of which build.
enum class Runtime { None, Release, Debug };
Runtime kitRuntimeOf(const QString& lower);
// The kit a runtime DLL (lower case) belongs to; Unknown for any other DLL.
Kit kitOfRuntime(const QString& lower);
// Whether a redistributable installs the kit's runtime on a machine, for any
// program to find (MSVC's); MinGW has none, so its runtime is found only
// where a program ships it, beside its executable.
bool kitHasRedistributable(Kit kit);

} // namespace pluginhost

#endif // COMPILERKIT_H
