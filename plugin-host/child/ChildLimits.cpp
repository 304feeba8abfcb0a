#include "ChildLimits.h"

#include "ChildAnswer.h"

#include <cstdlib>
#include <exception>
#include <new>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

// The sanitizers reserve terabytes of address space for themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARN_ADDRESS_SPACE_RESERVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARN_ADDRESS_SPACE_RESERVED 1
#endif
#endif

namespace pluginhost {

namespace {

QByteArray outOfMemory;
QByteArray outOfTime;
// Given back when memory runs out, so that the answer can still be sent.
char* reserve = nullptr;

QByteArray limitAnswer(const QString& reason)
{
    ChildOutcome outcome;
    outcome.failure = {Problem::ResourceLimit, reason, QString()};
    return resultLine(outcome);
}

[[noreturn]] void ranOutOfMemory()
{
    delete[] reserve;
    reserve = nullptr;
    sendLine(outOfMemory);
    std::_Exit(0);
}

std::terminate_handler endsAfterwards = nullptr;

// A refused allocation the plugin copes with (new (std::nothrow), a caught
// std::bad_alloc) is no verdict: the host would go on too. One it does not
// cope with ends the process through std::terminate, whether it came from
// operator new or from Qt's containers, which throw without a new handler.
[[noreturn]] void terminated()
{
    // The exception that ends the process is the one being handled here,
    // where the C++ runtime has one: rethrown to be told apart. Where it
    // has none, the rethrow ends up here again.
    static bool rethrown = false;
    if (!rethrown) {
        rethrown = true;
        try {
            throw;
        } catch (const std::bad_alloc&) {
            ranOutOfMemory();
        } catch (...) {
        }
    }
    if (endsAfterwards)
        endsAfterwards();
    std::abort();
}

#if defined(Q_OS_UNIX)
void ranOutOfTime(int)
{
    // Only write() from here: the line was made before.
    sendLine(outOfTime);
    ::_exit(0);
}
#endif

} // namespace

void applyChildLimits(const ChildLimits& limits)
{
    outOfMemory = limitAnswer(memoryLimitReason(limits));
    outOfTime = limitAnswer(cpuLimitReason(limits));
    reserve = new char[1 << 20];
    endsAfterwards = std::set_terminate(&terminated);
#if defined(Q_OS_UNIX)
#if !defined(TARN_ADDRESS_SPACE_RESERVED)
    const rlim_t bytes = rlim_t(limits.memoryMegabytes) * 1024 * 1024;
    const rlimit memory{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    // The soft limit sends SIGXCPU once; the hard one, a second later, ends it.
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds) + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    std::signal(SIGXCPU, &ranOutOfTime);
#endif
}

} // namespace pluginhost
