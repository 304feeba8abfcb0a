#include "ChildJob.h"

#include <csignal>
#include <sys/types.h>

namespace pluginhost {

// The child leads a process group of its own and sets its own limits.
ChildJob::ChildJob(const QProcess& child, const ChildLimits& limits)
    : group(child.processId())
{
    Q_UNUSED(limits)
}

void ChildJob::end()
{
    if (group > 0)
        ::kill(-pid_t(group), SIGKILL);
}

bool ChildJob::endedForCpuTime(const QProcess& child)
{
    Q_UNUSED(child) // the child says so itself
    return false;
}

} // namespace pluginhost
