/* Wine's stdio.h reaches the standard streams through the universal C
 * runtime's __acrt_iob_func whatever the runtime; MSVCR120, MSVC 2013's,
 * exports the stream array through __iob_func instead ("undefined symbol
 * ___acrt_iob_func"), as Microsoft's own 2013 header has it. */
#ifndef TARN_MSVC_ABI_STDIO_H
#define TARN_MSVC_ABI_STDIO_H
#include_next <stdio.h>
#if defined(_MSVCR_VER) && _MSVCR_VER < 140
#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP FILE* __cdecl __iob_func(void);
#ifdef __cplusplus
}
#endif
#undef stdin
#undef stdout
#undef stderr
#define stdin (&__iob_func()[0])
#define stdout (&__iob_func()[1])
#define stderr (&__iob_func()[2])
#endif
#endif
