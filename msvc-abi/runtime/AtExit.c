/* atexit and _onexit as the static part of MSVC's runtime gives them: into
 * the module's own table once its entry point opened one (a DLL), else
 * into the C runtime's process table (a program). MSVCR120 has no onexit
 * tables: the module keeps its list itself. */
#include "Startup.h"

#include <malloc.h>

/* Declared here: stdlib.h declares them imported, and in MSVC's runtime
 * they are the module's own. */
_onexit_t __cdecl _onexit(_onexit_t function);
int __cdecl atexit(_PVFV function);

static int moduleTableOpen = 0;

#if defined(TARN_MSVCR120)

static _onexit_t* functions = 0;
static size_t count = 0;
static size_t capacity = 0;

int tarn_exit_table_open(void)
{
    moduleTableOpen = 1;
    return 1;
}

static int add(_onexit_t function)
{
    if (count == capacity) {
        const size_t grown = capacity ? capacity * 2 : 32;
        _onexit_t* more = (_onexit_t*)realloc(functions, grown * sizeof *more);
        if (!more)
            return 0;
        functions = more;
        capacity = grown;
    }
    functions[count++] = function;
    return 1;
}

void tarn_exit_table_run(void)
{
    while (count > 0)
        functions[--count]();
    free(functions);
    functions = 0;
    capacity = 0;
}

_onexit_t __cdecl _onexit(_onexit_t function)
{
    moduleTableOpen = 1;
    return add(function) ? function : 0;
}

#else

static _onexit_table_t moduleTable;

int tarn_exit_table_open(void)
{
    if (_initialize_onexit_table(&moduleTable) != 0)
        return 0;
    moduleTableOpen = 1;
    return 1;
}

void tarn_exit_table_run(void)
{
    if (moduleTableOpen)
        _execute_onexit_table(&moduleTable);
}

_onexit_t __cdecl _onexit(_onexit_t function)
{
    if (moduleTableOpen)
        return _register_onexit_function(&moduleTable, function) == 0 ? function : 0;
    return _crt_atexit((_PVFV)function) == 0 ? function : 0;
}

#endif

int __cdecl atexit(_PVFV function)
{
    return _onexit((_onexit_t)function) ? 0 : -1;
}
