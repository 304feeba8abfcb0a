#ifndef FILEWORDS_H
#define FILEWORDS_H

// The words for what a file is and what is wrong with its structure, made
// from the readers' numbers: the readers store none.

#include "BinaryFile.h"
#include "FormatProblem.h"

#include <QtCore/QString>

namespace pluginhost {

// "a shared library", "a relocatable object (...)", "a Windows DLL", ...
QString fileKindText(const BinaryFile& file);
// "x86-64", "32-bit x86", "AArch64", ... or the machine number.
QString machineText(const BinaryFile& file);
// "at byte 0x38: the program headers reach past the end of the file (e_phnum 65535)".
QString formatProblemText(const FormatProblem& problem);

} // namespace pluginhost

#endif // FILEWORDS_H
