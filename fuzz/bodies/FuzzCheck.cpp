/*
 * Reports a broken invariant on stderr, flushing the message before abort, since abort need not
 * flush streams.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace pluginhost {
namespace fuzz {

void broken(const char* target, const char* invariant)
{
    std::fprintf(stderr, "fuzz target %s: an invariant does not hold: %s\n", target, invariant);
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
} // namespace pluginhost
