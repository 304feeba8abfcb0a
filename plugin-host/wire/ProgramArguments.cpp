/*
 * Builds the argument list from the process's own wide command line on Windows, ignoring argv, and
 * elsewhere from argv decoded in the local 8-bit encoding.
 */
#include "ProgramArguments.h"

#if defined(Q_OS_WIN)
#include <windows.h>

#include <shellapi.h>
#endif

namespace pluginhost {

QStringList programArguments(int argc, char** argv)
{
    QStringList arguments;
#if defined(Q_OS_WIN)
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    int count = 0;
    // If the split fails it returns null and the list stays empty.
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

} // namespace pluginhost
