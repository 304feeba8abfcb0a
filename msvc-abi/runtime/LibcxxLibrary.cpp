// What libc++'s headers leave to its compiled library, which is not shipped
// for Windows here: the out-of-line members of its exception classes (the
// messages of logic_error and runtime_error as libc++ keeps them, a
// reference-counted copy shared by every copy of the exception),
// std::nothrow, std::terminate and std::set_terminate, which are the C
// runtime's, the new handler, which the C runtime keeps in its own form,
// the comparison of two type_info objects by their decorated names, as
// MSVC's runtime compares, and std::mutex and std::condition_variable on
// the system's slim reader/writer locks, as libc++'s Windows threads are.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <windows.h>

_LIBCPP_BEGIN_NAMESPACE_STD

namespace {

struct Counted {
    long count;
    char text[1];
};

Counted* countedOf(const char* text)
{
    return reinterpret_cast<Counted*>(const_cast<char*>(text) - offsetof(Counted, text));
}

} // namespace

__libcpp_refstring::__libcpp_refstring(const char* message)
{
    const size_t length = std::strlen(message);
    auto* counted = static_cast<Counted*>(std::malloc(offsetof(Counted, text) + length + 1));
    if (!counted)
        throw std::bad_alloc();
    counted->count = 1;
    std::memcpy(counted->text, message, length + 1);
    __imp_ = counted->text;
}

__libcpp_refstring::__libcpp_refstring(const __libcpp_refstring& other) noexcept
    : __imp_(other.__imp_)
{
    __atomic_add_fetch(&countedOf(__imp_)->count, 1, __ATOMIC_RELAXED);
}

__libcpp_refstring& __libcpp_refstring::operator=(const __libcpp_refstring& other) noexcept
{
    const char* previous = __imp_;
    __imp_ = other.__imp_;
    __atomic_add_fetch(&countedOf(__imp_)->count, 1, __ATOMIC_RELAXED);
    if (__atomic_sub_fetch(&countedOf(previous)->count, 1, __ATOMIC_ACQ_REL) == 0)
        std::free(countedOf(previous));
    return *this;
}

__libcpp_refstring::~__libcpp_refstring()
{
    if (__atomic_sub_fetch(&countedOf(__imp_)->count, 1, __ATOMIC_ACQ_REL) == 0)
        std::free(countedOf(__imp_));
}

_LIBCPP_END_NAMESPACE_STD

// The C runtime's new handler takes the size and says whether to retry.
using RuntimeNewHandler = int(__cdecl*)(size_t);
using RuntimeTerminateHandler = void(__cdecl*)();
#if defined(_MSVCR_VER) && _MSVCR_VER < 140
// MSVCR120 exports them under their C++ names.
__declspec(dllimport) __declspec(noreturn) void __cdecl terminate();
__declspec(dllimport) RuntimeNewHandler __cdecl _set_new_handler(RuntimeNewHandler);
__declspec(dllimport) RuntimeTerminateHandler __cdecl set_terminate(RuntimeTerminateHandler);
#else
// The universal C runtime, under their C names.
extern "C" __declspec(dllimport) __declspec(noreturn) void __cdecl terminate(void);
extern "C" __declspec(dllimport) RuntimeNewHandler __cdecl _set_new_handler(RuntimeNewHandler);
extern "C" __declspec(dllimport) RuntimeTerminateHandler
    __cdecl set_terminate(RuntimeTerminateHandler);
#endif

namespace {

std::new_handler currentNewHandler = nullptr;

int __cdecl callNewHandler(size_t)
{
    const std::new_handler handler = __atomic_load_n(&currentNewHandler, __ATOMIC_ACQUIRE);
    if (!handler)
        return 0;
    handler();
    return 1;
}

} // namespace

namespace std {

const nothrow_t nothrow{};

void terminate() noexcept
{
    ::terminate();
}

terminate_handler set_terminate(terminate_handler handler) noexcept
{
    return ::set_terminate(handler);
}

void mutex::lock()
{
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(native_handle()));
}

bool mutex::try_lock() noexcept
{
    return TryAcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(native_handle())) != 0;
}

void mutex::unlock() noexcept
{
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(native_handle()));
}

void condition_variable::notify_one() noexcept
{
    WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(native_handle()));
}

void condition_variable::notify_all() noexcept
{
    WakeAllConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(native_handle()));
}

void condition_variable::wait(unique_lock<mutex>& lock) noexcept
{
    SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(native_handle()),
                              reinterpret_cast<PSRWLOCK>(lock.mutex()->native_handle()), INFINITE,
                              0);
}

new_handler set_new_handler(new_handler handler) noexcept
{
    const new_handler previous = __atomic_exchange_n(&currentNewHandler, handler, __ATOMIC_ACQ_REL);
    _set_new_handler(handler ? callNewHandler : nullptr);
    return previous;
}

new_handler get_new_handler() noexcept
{
    return __atomic_load_n(&currentNewHandler, __ATOMIC_ACQUIRE);
}

int type_info::__compare(const type_info& other) const noexcept
{
    if (&__data == &other.__data)
        return 0;
    return std::strcmp(&__data.__decorated_name[1], &other.__data.__decorated_name[1]);
}

exception::~exception() noexcept {}
const char* exception::what() const noexcept
{
    return "std::exception";
}

bad_exception::~bad_exception() noexcept {}
const char* bad_exception::what() const noexcept
{
    return "std::bad_exception";
}

bad_alloc::bad_alloc() noexcept {}
bad_alloc::~bad_alloc() noexcept {}
const char* bad_alloc::what() const noexcept
{
    return "std::bad_alloc";
}

bad_array_new_length::bad_array_new_length() noexcept {}
bad_array_new_length::~bad_array_new_length() noexcept {}
const char* bad_array_new_length::what() const noexcept
{
    return "bad_array_new_length";
}

logic_error::logic_error(const string& message)
    : __imp_(message.c_str())
{
}
logic_error::logic_error(const char* message)
    : __imp_(message)
{
}
logic_error::logic_error(const logic_error& other) noexcept
    : exception(other)
    , __imp_(other.__imp_)
{
}
logic_error& logic_error::operator=(const logic_error& other) noexcept
{
    __imp_ = other.__imp_;
    return *this;
}
logic_error::~logic_error() noexcept {}
const char* logic_error::what() const noexcept
{
    return __imp_.c_str();
}

runtime_error::runtime_error(const string& message)
    : __imp_(message.c_str())
{
}
runtime_error::runtime_error(const char* message)
    : __imp_(message)
{
}
runtime_error::runtime_error(const runtime_error& other) noexcept
    : exception(other)
    , __imp_(other.__imp_)
{
}
runtime_error& runtime_error::operator=(const runtime_error& other) noexcept
{
    __imp_ = other.__imp_;
    return *this;
}
runtime_error::~runtime_error() noexcept {}
const char* runtime_error::what() const noexcept
{
    return __imp_.c_str();
}

domain_error::~domain_error() noexcept {}
invalid_argument::~invalid_argument() noexcept {}
length_error::~length_error() noexcept {}
out_of_range::~out_of_range() noexcept {}
range_error::~range_error() noexcept {}
overflow_error::~overflow_error() noexcept {}
underflow_error::~underflow_error() noexcept {}

} // namespace std
