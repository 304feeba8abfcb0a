/* A console program's entry point: the stack cookie, the arguments and the
 * environment as the C runtime parses them, the initialisers, main, and
 * exit, which runs the process's exit table (under MSVCR120 the module's
 * own table runs first). */
#include "Startup.h"

#include <stdlib.h>

int __cdecl main(int argc, char** argv, char** environment);

int __cdecl mainCRTStartup(void)
{
    __security_init_cookie();
#if defined(TARN_MSVCR120)
    int argc = 0;
    char** argv = 0;
    char** environment = 0;
    int newMode = 0;
    _set_app_type(_crt_console_app);
    __getmainargs(&argc, &argv, &environment, 0, &newMode);
    if (_initterm_e(__xi_a, __xi_z) != 0)
        return 255;
    _initterm(__xc_a, __xc_z);
    const int status = main(argc, argv, environment);
    tarn_exit_table_run();
    exit(status);
#else
    _set_app_type(_crt_console_app);
    _configure_narrow_argv(_crt_argv_unexpanded_arguments);
    _initialize_narrow_environment();
    if (_initterm_e(__xi_a, __xi_z) != 0)
        return 255;
    _initterm(__xc_a, __xc_z);
    exit(main(*__p___argc(), *__p___argv(), _get_initial_narrow_environment()));
#endif
}
