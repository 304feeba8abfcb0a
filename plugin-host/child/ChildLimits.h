#ifndef CHILDLIMITS_H
#define CHILDLIMITS_H

// What the child that loads a plugin may use: address space and CPU time.
// A plugin that allocates or computes without end meets a limit and is
// named for it, instead of taking the machine.

struct ChildLimits {
    int memoryMegabytes = 4096;
    int cpuSeconds = 60;
};

// In the child, before anything of the plugin runs: the limits set, and
// the answer for the parent made ready for when the plugin meets one.
// Limits the system has no means for here are left unset.
void applyChildLimits(const ChildLimits& limits);

#endif // CHILDLIMITS_H
