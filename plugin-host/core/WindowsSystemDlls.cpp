/*
 * Looks a lower-case library name up in a constant table, built in from the .inc, by binary
 * search.
 */
#include "LoaderRules.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pluginhost {

namespace {

// Must stay sorted in strcmp order, or the search below misses names.
const char* const systemDlls[] = {
#include "WindowsSystemDlls.inc"
};

} // namespace

bool isWindowsSystemDll(const QString& lower)
{
    const QByteArray name = lower.toLatin1();
    const auto before = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
    const auto* found =
        std::lower_bound(std::begin(systemDlls), std::end(systemDlls), name.constData(), before);
    return found != std::end(systemDlls) && std::strcmp(*found, name.constData()) == 0;
}

} // namespace pluginhost
