/* The interface and class identifiers Qt takes from uuid.lib, defined here
 * by Wine's headers under INITGUID. MinGW-w64's libuuid.a has them too,
 * but its objects carry no /SAFESEH mark, and lld-link refuses them in a
 * safe-exception-handler image ("lib32_libuuid_a-uuid.o is not compatible
 * with SEH"). */
#define INITGUID
#include <ole2.h>
#include <oleacc.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
