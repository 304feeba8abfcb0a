/* A DLL's entry point: the stack cookie, the module's exit table and its
 * initialisers before DllMain sees the process attach; DllMain, then the
 * module's exit table (its statics' destructors) at detach. A DLL without
 * a DllMain of its own gets one that agrees to everything. */
#include "Startup.h"

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI tarn_default_DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#pragma comment(linker, "/alternatename:_DllMain@12=_tarn_default_DllMain@12")

BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        __security_init_cookie();
        if (!tarn_exit_table_open())
            return FALSE;
        if (_initterm_e(__xi_a, __xi_z) != 0)
            return FALSE;
        _initterm(__xc_a, __xc_z);
    }
    const BOOL result = DllMain(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result))
        tarn_exit_table_run();
    return result;
}
