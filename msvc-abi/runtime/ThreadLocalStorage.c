/* The module's implicit thread-local storage: the .tls section's bounds,
 * its index, the callback list and the directory the loader reads
 * (_tls_used, which the linker names in the image's header). The compiler
 * reaches a thread's block through fs:[__tls_array]. */
#include <windows.h>

#pragma section(".tls", long, read, write)
#pragma section(".tls$ZZZ", long, read, write)
#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)

__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;
__declspec(allocate(".CRT$XLA")) PIMAGE_TLS_CALLBACK __xl_a = 0;
__declspec(allocate(".CRT$XLZ")) PIMAGE_TLS_CALLBACK __xl_z = 0;

ULONG _tls_index = 0;

const IMAGE_TLS_DIRECTORY _tls_used = {(ULONG)(ULONG_PTR)&_tls_start,
                                       (ULONG)(ULONG_PTR)&_tls_end,
                                       (ULONG)(ULONG_PTR)&_tls_index,
                                       (ULONG)(ULONG_PTR)(&__xl_a + 1),
                                       0,
                                       0};

/* The offset of the thread's TLS array in its information block. */
__asm__(".globl __tls_array\n.set __tls_array, 44");
