/* The load configuration directory, which names the image's table of safe
 * exception handlers (/SAFESEH); the linker fills in the table and its
 * count. */
#include <windows.h>

extern const PVOID __safe_se_handler_table[];
extern const BYTE __safe_se_handler_count;

const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = {
    sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32),
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    (DWORD)(DWORD_PTR)__safe_se_handler_table,
    (DWORD)(DWORD_PTR)&__safe_se_handler_count};
