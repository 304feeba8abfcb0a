/* What the startup code of a module shares: the tables of initialisers
 * the compiler lays into .CRT$XC and .CRT$XI, the module's table of
 * functions to run at exit, and the stack cookie's set-up. */
#ifndef TARN_MSVC_ABI_STARTUP_H
#define TARN_MSVC_ABI_STARTUP_H

#include <corecrt_startup.h>

/* MSVC 2013's runtime is MSVCR120, without the universal C runtime's
 * start-up functions. */
#if defined(_MSVCR_VER) && _MSVCR_VER < 140
#define TARN_MSVCR120 1
#endif

/* The C runtime's; Wine's headers leave them out. */
_ACRTIMP void __cdecl _initterm(_PVFV* first, _PVFV* last);
_ACRTIMP int __cdecl _initterm_e(_PIFV* first, _PIFV* last);

extern _PIFV __xi_a[], __xi_z[];
extern _PVFV __xc_a[], __xc_z[];

/* A DLL's statics are destroyed when it unloads, not when the process
 * exits: a DLL's atexit goes into a table of its own, which its entry
 * point runs at detach. A program's goes to the process's, except under
 * MSVCR120, where the module's table serves the program too and runs when
 * main returns. */
int tarn_exit_table_open(void);
void tarn_exit_table_run(void);

void __cdecl __security_init_cookie(void);

#endif
