#ifndef PROGRAMARGUMENTS_H
#define PROGRAMARGUMENTS_H

// A program's arguments as it was given them, before any QCoreApplication
// exists. On Windows main()'s char** holds them in the ANSI code page, which
// cannot carry every file's name: the wide command line can.

#include <QtCore/QStringList>

namespace pluginhost {

QStringList programArguments(int argc, char** argv);

} // namespace pluginhost

#endif // PROGRAMARGUMENTS_H
