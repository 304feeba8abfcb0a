#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<std::uint64_t> allocations{0};
}

#if defined(__GLIBC__)

// glibc resolves malloc in every library to the executable's definition, and
// keeps its own implementation reachable under these names.
// NOLINTBEGIN(cppcoreguidelines-no-malloc, bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);

void* malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}
// NOLINTEND(cppcoreguidelines-no-malloc, bugprone-reserved-identifier)

bool AllocationCounter::available()
{
    return true;
}

#else

bool AllocationCounter::available()
{
    return false;
}

#endif

std::uint64_t AllocationCounter::count()
{
    return allocations.load(std::memory_order_relaxed);
}
