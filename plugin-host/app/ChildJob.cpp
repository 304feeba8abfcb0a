/*
 * Ties the child to something that can be ended as a whole: a job object on Windows, the process
 * group numbered by the child's process id on Unix. The constructor sets this up from the started
 * child, and end() uses it.
 */
#include "ChildJob.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <csignal>
#include <sys/types.h>
#endif

ChildJob::ChildJob(const QProcess& child, const ChildLimits& limits)
    : group(child.processId())
{
#if defined(Q_OS_WIN)
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (!made)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_PROCESS_TIME;
    // Widened before multiplying, so the product is not computed in int: 512 megabytes give
    // 536870912 bytes, and 300 seconds below give 3000000000 units, more than 32 signed bits hold.
    info.ProcessMemoryLimit = SIZE_T(limits.memoryMegabytes) * 1024 * 1024;
    // In units of 100 ns.
    info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        LONGLONG(limits.cpuSeconds) * 10000000;
    SetInformationJobObject(made, JobObjectExtendedLimitInformation, &info, sizeof info);
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(group));
    if (process) {
        AssignProcessToJobObject(made, process);
        CloseHandle(process);
    }
    // The handle must outlive the constructor, as closing the last one ends the child.
    job.reset(made);
#else
    Q_UNUSED(limits) // the child sets its own
#endif
}

#if defined(Q_OS_WIN)
void ChildJob::Close::operator()(void* handle) const
{
    CloseHandle(static_cast<HANDLE>(handle));
}
#endif

void ChildJob::end()
{
#if defined(Q_OS_WIN)
    if (job)
        TerminateJobObject(static_cast<HANDLE>(job.get()), 1);
#elif defined(Q_OS_UNIX)
    // A negative number addresses the group. Zero, the id of a process not running, would address
    // plugin-host's own group.
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
#endif
}

bool ChildJob::endedForCpuTime(const QProcess& child)
{
#if defined(Q_OS_WIN)
    return child.exitStatus() == QProcess::NormalExit &&
           DWORD(child.exitCode()) == ERROR_NOT_ENOUGH_QUOTA;
#else
    Q_UNUSED(child) // the child says so itself
    return false;
#endif
}
