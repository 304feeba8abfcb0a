#ifndef APISETIMPORTS_H
#define APISETIMPORTS_H

// A DLL that imports through Windows' API sets, for the imports rule and
// for Windows' own search alike.

#include "PeBuilder.h"

// A DLL importing from the system, an api-ms- and an ext-ms- API set.
inline PeSpec importingApiSets()
{
    PeSpec spec;
    spec.imports = {{QStringLiteral("KERNEL32.dll"), {QStringLiteral("Sleep")}, {}, false},
                    {QStringLiteral("api-ms-win-core-synch-l1-2-0.dll"),
                     {QStringLiteral("WaitOnAddress")},
                     {},
                     false},
                    {QStringLiteral("ext-ms-win-ntuser-window-l1-1-0.dll"),
                     {QStringLiteral("GetWindowTextW")},
                     {},
                     false}};
    return spec;
}

#endif // APISETIMPORTS_H
