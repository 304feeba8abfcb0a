/* Brackets around the initialiser tables. The linker sorts the sections
 * .CRT$XCA ... .CRT$XCZ by name, so what the compiler puts between them
 * (.CRT$XCU: each file's constructors of statics) lies between these. */
#include "Startup.h"

#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)

__declspec(allocate(".CRT$XIA")) _PIFV __xi_a[] = {0};
__declspec(allocate(".CRT$XIZ")) _PIFV __xi_z[] = {0};
__declspec(allocate(".CRT$XCA")) _PVFV __xc_a[] = {0};
__declspec(allocate(".CRT$XCZ")) _PVFV __xc_z[] = {0};

/* The compiler names it in every file that uses floating point. */
int _fltused = 0x9875;
