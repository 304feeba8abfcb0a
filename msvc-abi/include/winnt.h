/* On x86, Wine's winnt.h defines the 64-bit Interlocked functions inline
 * under the names of clang's builtins ("definition of builtin function
 * '_InterlockedAnd64'"): its definitions are renamed away, and the names
 * stay the builtins. */
#ifndef TARN_MSVC_ABI_WINNT_H
#define TARN_MSVC_ABI_WINNT_H
#define _InterlockedAnd64 tarn_wine_InterlockedAnd64
#define _InterlockedCompareExchangePointer tarn_wine_InterlockedCompareExchangePointer
#define _InterlockedDecrement64 tarn_wine_InterlockedDecrement64
#define _InterlockedExchangeAdd64 tarn_wine_InterlockedExchangeAdd64
#define _InterlockedExchangePointer tarn_wine_InterlockedExchangePointer
#define _InterlockedIncrement64 tarn_wine_InterlockedIncrement64
#define _InterlockedOr64 tarn_wine_InterlockedOr64
#define _InterlockedXor64 tarn_wine_InterlockedXor64
#include_next <winnt.h>
#undef _InterlockedAnd64
#undef _InterlockedCompareExchangePointer
#undef _InterlockedDecrement64
#undef _InterlockedExchangeAdd64
#undef _InterlockedExchangePointer
#undef _InterlockedIncrement64
#undef _InterlockedOr64
#undef _InterlockedXor64
#endif
