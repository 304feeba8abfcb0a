/* Microsoft's stdlib.h declares getenv_s, which the C runtime exports and
 * Qt calls; Wine's leaves it out. */
#ifndef TARN_MSVC_ABI_STDLIB_H
#define TARN_MSVC_ABI_STDLIB_H
#include_next <stdlib.h>
#ifdef __cplusplus
extern "C" {
#endif
_ACRTIMP errno_t __cdecl getenv_s(size_t* size, char* buffer, size_t count, const char* name);
#ifdef __cplusplus
}
#endif
#endif
