/*
 * Puts the number a child process ended with into words for a verdict. One table, exception codes
 * on Windows and signals elsewhere, is chosen at compile time and searched by nameOf(). A crash
 * looks its code up on either platform, an ordinary exit on Windows only. A code the table lacks
 * is still shown as its number.
 */
#include "CrashNames.h"

namespace pluginhost {

namespace {

struct Cause {
    quint32 code;
    const char* name;
};

#if defined(Q_OS_WIN)
// The exception codes a crashing process ends with (ntstatus.h).
const Cause causes[] = {
    {0xc0000005u, "an access violation"},
    {0xc00000fdu, "a stack overflow"},
    {0xc0000094u, "an integer division by zero"},
    {0xc000001du, "an illegal instruction"},
    {0xc0000096u, "a privileged instruction"},
    {0xc0000409u, "a fail-fast exit, as abort() or a buffer overrun ends an MSVC program"},
    {0x80000003u, "a breakpoint"},
    {0xe06d7363u, "a C++ exception nobody caught"},
    {0xc0000135u, "a DLL that was not found"},
    {0xc0000142u, "a DLL that failed to initialise"},
};
#else
// The signals that end a process (signal(7)).
const Cause causes[] = {
    {4, "SIGILL, an illegal instruction"},
    {5, "SIGTRAP, a trap"},
    {6, "SIGABRT, an abort: an exception nobody caught, or a failed assertion"},
    {7, "SIGBUS, a bus error"},
    {8, "SIGFPE, an arithmetic error"},
    {9, "SIGKILL"},
    {11, "SIGSEGV, a segmentation fault"},
    {13, "SIGPIPE"},
    {15, "SIGTERM"},
    {24, "SIGXCPU, the CPU time limit"},
    {31, "SIGSYS, a bad system call"},
};
#endif

QString nameOf(quint32 code)
{
    for (const Cause& cause : causes) {
        if (cause.code == code)
            return QString::fromLatin1(cause.name);
    }
    return QString();
}

} // namespace

QString crashCauseText(int code)
{
    // A Windows code such as 0xc0000005 arrives as the negative int -1073741819; the cast gives
    // back the unsigned value the table holds.
    const auto value = quint32(code);
    const QString name = nameOf(value);
#if defined(Q_OS_WIN)
    const QString number = QStringLiteral("exception 0x%1").arg(value, 8, 16, QLatin1Char('0'));
#else
    const QString number = QStringLiteral("signal %1").arg(value);
#endif
    return name.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(number, name);
}

QString exitCauseText(int code)
{
    const auto value = quint32(code);
    QString number = QStringLiteral("exit status 0x%1").arg(value, 0, 16);
#if defined(Q_OS_WIN)
    // An exit status of 11 on Unix is not signal 11, so only Windows, where exit statuses and
    // exception codes share one number, looks for a name.
    const QString name = nameOf(value);
    if (!name.isEmpty())
        return QStringLiteral("%1 (%2)").arg(number, name);
#endif
    return number;
}

} // namespace pluginhost
