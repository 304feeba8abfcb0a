/* Microsoft's shellapi.h names the size of version 2 of the notification
 * icon's data, which Qt's system tray icon uses ("use of undeclared
 * identifier 'NOTIFYICONDATA_V2_SIZE'"); Wine's has the sized-by-character
 * forms only. */
#ifndef TARN_MSVC_ABI_SHELLAPI_H
#define TARN_MSVC_ABI_SHELLAPI_H
#include_next <shellapi.h>
#ifndef NOTIFYICONDATAA_V2_SIZE
#define NOTIFYICONDATAA_V2_SIZE FIELD_OFFSET(NOTIFYICONDATAA, guidItem)
#endif
#ifndef NOTIFYICONDATA_V2_SIZE
#ifdef UNICODE
#define NOTIFYICONDATA_V2_SIZE NOTIFYICONDATAW_V2_SIZE
#else
#define NOTIFYICONDATA_V2_SIZE NOTIFYICONDATAA_V2_SIZE
#endif
#endif
#endif
