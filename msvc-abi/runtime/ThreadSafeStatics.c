/* Local statics initialised once across threads (/Zc:threadSafeInit), as
 * MSVC 2015's runtime does it: a global epoch that each finished
 * initialisation raises, the epoch a thread last saw, and a lock with a
 * condition for the threads that wait on one under way. The compiler
 * calls the header when a static's guard is above the thread's epoch. */
#include <limits.h>
#include <windows.h>

enum { uninitialized = 0, beingInitialized = -1, epochStart = INT_MIN };

int _Init_global_epoch = epochStart;
__declspec(thread) int _Init_thread_epoch = epochStart;

static SRWLOCK lock = SRWLOCK_INIT;
static CONDITION_VARIABLE finished = CONDITION_VARIABLE_INIT;

void __cdecl _Init_thread_header(int* once)
{
    AcquireSRWLockExclusive(&lock);
    if (*once == uninitialized) {
        *once = beingInitialized;
    } else {
        while (*once == beingInitialized) {
            SleepConditionVariableSRW(&finished, &lock, INFINITE, 0);
            /* The initialising thread threw: this one tries. */
            if (*once == uninitialized) {
                *once = beingInitialized;
                ReleaseSRWLockExclusive(&lock);
                return;
            }
        }
        _Init_thread_epoch = _Init_global_epoch;
    }
    ReleaseSRWLockExclusive(&lock);
}

void __cdecl _Init_thread_abort(int* once)
{
    AcquireSRWLockExclusive(&lock);
    *once = uninitialized;
    ReleaseSRWLockExclusive(&lock);
    WakeAllConditionVariable(&finished);
}

void __cdecl _Init_thread_footer(int* once)
{
    AcquireSRWLockExclusive(&lock);
    ++_Init_global_epoch;
    *once = _Init_global_epoch;
    _Init_thread_epoch = _Init_global_epoch;
    ReleaseSRWLockExclusive(&lock);
    WakeAllConditionVariable(&finished);
}
