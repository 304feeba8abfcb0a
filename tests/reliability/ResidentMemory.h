#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

// The process's resident memory in bytes, or -1 where the platform gives no
// cheap way to read it.

#include <QtCore/qglobal.h>

#if defined(Q_OS_LINUX)
#include <QtCore/QFile>
#include <unistd.h>
#elif defined(Q_OS_WIN)
// psapi.h needs the types windows.h declares.
#include <windows.h>

#include <psapi.h>
#endif

inline qint64 residentMemory()
{
#if defined(Q_OS_LINUX)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#elif defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? qint64(counters.WorkingSetSize)
               : -1;
#else
    return -1;
#endif
}

#endif // RESIDENTMEMORY_H
