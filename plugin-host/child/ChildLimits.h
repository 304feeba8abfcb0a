#ifndef CHILDLIMITS_H
#define CHILDLIMITS_H

// The limits the child that loads a plugin works within (ChildLimits, in
// its request): a plugin that allocates or computes without end meets one
// and is named for it, instead of taking the machine.

#include "ChildProtocol.h"

namespace pluginhost {

// In the child, before anything of the plugin runs: the limits set, and
// the answer for the parent made ready for when the plugin meets one.
// Limits the system has no means for here are left unset.
void applyChildLimits(const ChildLimits& limits);

} // namespace pluginhost

#endif // CHILDLIMITS_H
