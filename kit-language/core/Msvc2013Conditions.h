#ifndef MSVC2013CONDITIONS_H
#define MSVC2013CONDITIONS_H

// What MSVC 2013 makes of an #if or #elif condition on its version: with
// _MSC_VER 1800 (defined), a condition such as `_MSC_VER >= 1900` or
// `!defined(_MSC_VER)` is false, and the code under it is never compiled
// there. Every other macro is unknown, and so is any condition that needs one.

#include <QtCore/QByteArray>

enum class Msvc2013Truth { False, True, Unknown };

Msvc2013Truth msvc2013Truth(const QByteArray& condition);

#endif // MSVC2013CONDITIONS_H
