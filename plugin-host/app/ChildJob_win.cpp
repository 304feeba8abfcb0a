#include "ChildJob.h"

#include <windows.h>

namespace pluginhost {

// A job object holds the child to its limits of memory and CPU time, and
// ends every process in it when its handle is closed.
ChildJob::ChildJob(const QProcess& child, const ChildLimits& limits)
    : group(child.processId())
{
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (!made)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                            JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                            JOB_OBJECT_LIMIT_PROCESS_TIME;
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
    job.reset(made);
}

void ChildJob::Close::operator()(void* handle) const
{
    CloseHandle(static_cast<HANDLE>(handle));
}

void ChildJob::end()
{
    if (job)
        TerminateJobObject(static_cast<HANDLE>(job.get()), 1);
}

bool ChildJob::endedForCpuTime(const QProcess& child)
{
    return child.exitStatus() == QProcess::NormalExit &&
           DWORD(child.exitCode()) == ERROR_NOT_ENOUGH_QUOTA;
}

} // namespace pluginhost
