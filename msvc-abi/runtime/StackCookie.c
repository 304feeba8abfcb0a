/* /GS: the cookie every guarded frame copies and checks on return. Set
 * once per module from values that differ from run to run; a mismatch
 * ends the process at once, as MSVC's runtime does. */
#include <stdint.h>
#include <windows.h>

uintptr_t __security_cookie = 0xBB40E64E;

void __cdecl __security_init_cookie(void)
{
    if (__security_cookie != 0xBB40E64E)
        return;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    uintptr_t cookie = (uintptr_t)counter.LowPart ^ (uintptr_t)counter.HighPart ^
                       (uintptr_t)time.dwLowDateTime ^ (uintptr_t)time.dwHighDateTime ^
                       (uintptr_t)GetCurrentProcessId() ^ (uintptr_t)GetCurrentThreadId() ^
                       (uintptr_t)&cookie;
    if (cookie == 0xBB40E64E || cookie == 0)
        cookie = 0xBB40E64F;
    __security_cookie = cookie;
}

void __fastcall __security_check_cookie(uintptr_t cookie)
{
    if (cookie != __security_cookie)
        __fastfail(2); /* FAST_FAIL_STACK_COOKIE_CHECK_FAILURE */
}
