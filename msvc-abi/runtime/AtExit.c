/* atexit and _onexit as the static part of MSVC's runtime gives them: into
 * the module's own table in a DLL (run when it unloads), into the C
 * runtime's process table in a program. */
#include "Startup.h"

/* Declared here, not from stdlib.h, which declares them imported: in
 * MSVC's runtime they are the module's own. */
_onexit_t __cdecl _onexit(_onexit_t function);
int __cdecl atexit(_PVFV function);

_onexit_table_t tarn_module_exit_table;
int tarn_module_has_exit_table = 0;

_onexit_t __cdecl _onexit(_onexit_t function)
{
    if (tarn_module_has_exit_table)
        return _register_onexit_function(&tarn_module_exit_table, function) == 0 ? function : 0;
    return _crt_atexit((_PVFV)function) == 0 ? function : 0;
}

int __cdecl atexit(_PVFV function)
{
    return _onexit((_onexit_t)function) ? 0 : -1;
}
