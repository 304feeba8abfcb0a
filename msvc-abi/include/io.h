/* Wine's io.h defines open and sopen as macros, which Microsoft's does not
 * ("qiodevice.h must be included before any header file that defines
 * open"). */
#ifndef TARN_MSVC_ABI_IO_H
#define TARN_MSVC_ABI_IO_H
#include_next <io.h>
#undef open
#undef sopen
#endif
