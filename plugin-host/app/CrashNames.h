#ifndef CRASHNAMES_H
#define CRASHNAMES_H

// What ended a child that crashed, in words: the signal that killed it on
// Unix, the exception code it ended with on Windows.

#include <QtCore/QString>

namespace pluginhost {

// "signal 11 (SIGSEGV, a segmentation fault)"; "exception 0xc0000005 (an
// access violation)".
QString crashCauseText(int code);
// A process that ended by itself: "exit status 0x3"; on Windows an
// exception code it ended with is named as well.
QString exitCauseText(int code);

} // namespace pluginhost

#endif // CRASHNAMES_H
