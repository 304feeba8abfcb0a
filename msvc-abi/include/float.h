/* Microsoft's float.h declares _clear87, which Qt calls; Wine's leaves it
 * out, and the universal C runtime's import libraries here have only
 * _clearfp, which clears the x87 status word too. */
#ifndef TARN_MSVC_ABI_FLOAT_H
#define TARN_MSVC_ABI_FLOAT_H
#include_next <float.h>
#define _clear87 _clearfp
#endif
