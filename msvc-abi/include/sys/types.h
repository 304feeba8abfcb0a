/* Wine's sys/types.h defines mode_t as a macro, which Microsoft's does
 * not; Qt declares its own. */
#ifndef TARN_MSVC_ABI_SYS_TYPES_H
#define TARN_MSVC_ABI_SYS_TYPES_H
#include_next <sys/types.h>
#undef mode_t
#endif
