// operator new and delete, which MSVC 2015 links into each module from the
// static part of its runtime: malloc, the new handler on failure, and
// std::bad_alloc when there is none.
#include <cstdlib>
#include <new>

extern "C" int __cdecl _callnewh(size_t size);

void* __cdecl operator new(size_t size)
{
    for (;;) {
        if (void* block = std::malloc(size ? size : 1))
            return block;
        // The handler std::set_new_handler keeps, then the C runtime's own
        // (_set_new_handler), which Wine's runtime does not call back.
        if (const std::new_handler handler = std::get_new_handler())
            handler();
        else if (_callnewh(size) == 0)
            throw std::bad_alloc();
    }
}

void* __cdecl operator new[](size_t size)
{
    return operator new(size);
}

void* __cdecl operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* __cdecl operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void __cdecl operator delete(void* block) noexcept
{
    std::free(block);
}

void __cdecl operator delete[](void* block) noexcept
{
    std::free(block);
}

void __cdecl operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void __cdecl operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}

void __cdecl operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void __cdecl operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
