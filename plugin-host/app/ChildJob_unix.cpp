#include "ChildJob.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/types.h>

namespace pluginhost {

namespace {

// The groups of the children still running, for a signal handler to end:
// a child leads a group of its own, so the terminal's Ctrl-C and a kill of
// plugin-host reach it only from here. Lock-free slots, as a handler may
// touch nothing else; more children than slots run only with --jobs above
// it, and the excess is ended by its own job as ever.
constexpr int slotCount = 256;
std::atomic<pid_t> runningGroups[slotCount];

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void endChildrenAndDie(int signal)
{
    for (std::atomic<pid_t>& slot : runningGroups) {
        const pid_t group = slot.load();
        if (group > 0) {
            // The group, and the child itself should it not lead one yet.
            ::kill(-group, SIGKILL);
            ::kill(group, SIGKILL);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void endChildrenOnSignals()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal : endingSignals) {
            struct sigaction action = {};
            struct sigaction previous = {};
            ::sigaction(signal, nullptr, &previous);
            // A signal ignored where plugin-host was started (nohup) stays so.
            if (previous.sa_handler == SIG_IGN)
                continue;
            action.sa_handler = endChildrenAndDie;
            sigemptyset(&action.sa_mask);
            ::sigaction(signal, &action, nullptr);
        }
    });
}

void hold(pid_t group)
{
    for (std::atomic<pid_t>& slot : runningGroups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void letGo(pid_t group)
{
    for (std::atomic<pid_t>& slot : runningGroups) {
        pid_t held = group;
        if (slot.compare_exchange_strong(held, 0))
            return;
    }
}

} // namespace

// The child leads a process group of its own and sets its own limits.
ChildJob::ChildJob(const QProcess& child, const ChildLimits& limits)
    : group(child.processId())
{
    Q_UNUSED(limits)
    endChildrenOnSignals();
    if (group > 0)
        hold(pid_t(group));
}

void ChildJob::end()
{
    if (group <= 0)
        return;
    ::kill(-pid_t(group), SIGKILL);
    letGo(pid_t(group));
    group = 0; // its number may be another's next
}

bool ChildJob::endedForCpuTime(const QProcess& child)
{
    Q_UNUSED(child) // the child says so itself
    return false;
}

} // namespace pluginhost
