/* What MSVC 2015's time.h has and Wine's lacks: struct timespec, which
 * libc++'s threading support names ("no type named 'timespec' in the
 * global namespace"), and the time-zone accessors the C runtime exports
 * and Qt calls ("use of undeclared identifier '_get_timezone'"). */
#ifndef TARN_MSVC_ABI_TIME_H
#define TARN_MSVC_ABI_TIME_H
#include_next <time.h>
#ifndef _CRT_TIMESPEC_DEFINED
#define _CRT_TIMESPEC_DEFINED
struct timespec {
    time_t tv_sec;
    long tv_nsec;
};
#endif
#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP errno_t __cdecl _get_daylight(int* hours);
_ACRTIMP errno_t __cdecl _get_dstbias(long* seconds);
_ACRTIMP errno_t __cdecl _get_timezone(long* seconds);
_ACRTIMP errno_t __cdecl _get_tzname(size_t* size, char* buffer, size_t count, int index);
#ifdef __cplusplus
}
#endif
#endif
