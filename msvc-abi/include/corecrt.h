/* MSVC 2015's time_t is 64 bits on x86; Wine's headers make it 32 bits
 * there, and Qt calls the 64-bit functions with it ("cannot initialize a
 * parameter of type 'const __time64_t *'"). */
#ifndef TARN_MSVC_ABI_CORECRT_H
#define TARN_MSVC_ABI_CORECRT_H
#ifndef _TIME_T_DEFINED
typedef __int64 time_t;
#define _TIME_T_DEFINED
#endif
#include_next <corecrt.h>
#undef _USE_32BIT_TIME_T
#endif
