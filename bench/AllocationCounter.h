#ifndef ALLOCATIONCOUNTER_H
#define ALLOCATIONCOUNTER_H

// Counts every heap allocation of the process (malloc, calloc, realloc, and
// operator new, which ends in malloc), where the C library lets the program
// interpose its allocator. Elsewhere nothing is counted.

#include <cstdint>

namespace AllocationCounter {

bool available();
std::uint64_t count();

} // namespace AllocationCounter

#endif // ALLOCATIONCOUNTER_H
