/* What the startup code of a module shares: the tables of initialisers
 * the compiler lays into .CRT$XC and .CRT$XI, the module's own table of
 * functions to run at exit, and the stack cookie's set-up. */
#ifndef TARN_MSVC_ABI_STARTUP_H
#define TARN_MSVC_ABI_STARTUP_H

#include <corecrt_startup.h>

/* The C runtime's; Wine's headers leave them out. */
_ACRTIMP void __cdecl _initterm(_PVFV* first, _PVFV* last);
_ACRTIMP int __cdecl _initterm_e(_PIFV* first, _PIFV* last);

extern _PIFV __xi_a[], __xi_z[];
extern _PVFV __xc_a[], __xc_z[];

/* A DLL's statics are destroyed when it unloads, not when the process
 * exits: a DLL's atexit goes into its own table. */
extern _onexit_table_t tarn_module_exit_table;
extern int tarn_module_has_exit_table;

void __cdecl __security_init_cookie(void);

#endif
