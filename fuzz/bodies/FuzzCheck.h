#ifndef FUZZCHECK_H
#define FUZZCHECK_H

// An invariant of a target: where it does not hold, the input is a finding.
// It aborts, so that libFuzzer keeps the input and the replay fails, and
// says which target and which invariant, the input's bytes aside.

#include <QtCore/qglobal.h>

namespace pluginhost {
namespace fuzz {

[[noreturn]] void broken(const char* target, const char* invariant);

inline void require(bool holds, const char* target, const char* invariant)
{
    if (!holds)
        broken(target, invariant);
}

} // namespace fuzz
} // namespace pluginhost

#endif // FUZZCHECK_H
