// The kit's own part of MSVC's runtime, run under Wine: what every module
// of this ABI relies on before any Qt code does.

#include "Checks.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <windows.h>

namespace {

int constructed = 0;
struct Counted {
    Counted() { ++constructed; }
};
Counted staticObject; // the module's initialiser table ran

// A frame larger than a page, with arguments above it: _chkstk must leave
// the stack pointer where the compiler expects.
__declspec(noinline) int bigFrame(int a, int b, int c)
{
    volatile char buffer[3 * 4096 + 100];
    std::memset(const_cast<char*>(buffer), a, sizeof buffer);
    return buffer[sizeof buffer - 1] + b * 10 + c * 100;
}

// Thread-safe local statics: one initialisation across racing threads.
int initialisations = 0;
int slowValue()
{
    ++initialisations;
    Sleep(50);
    return 7;
}
DWORD WINAPI readStatic(void* result)
{
    static const int value = slowValue();
    *static_cast<int*>(result) = value;
    return 0;
}

bool newHandlerCalled = false;
void releaseNothing()
{
    newHandlerCalled = true;
    std::set_new_handler(nullptr);
}

} // namespace

int main()
{
    CHECK(constructed == 1);
    CHECK(bigFrame(1, 2, 3) == 321);

    // The 64-bit helpers, signed and unsigned, against values worked out
    // by hand.
    volatile long long a = -1234567890123LL;
    volatile long long b = 1000;
    volatile unsigned long long u = 18446744073709551615ULL;
    volatile unsigned long long v = 10;
    CHECK(a / b == -1234567890LL);
    CHECK(a % b == -123LL);
    CHECK(u / v == 1844674407370955161ULL);
    CHECK(u % v == 5ULL);
    CHECK(-a / -b == -1234567890LL && (-a) % b == 123LL);

    // C++ exceptions through the VC runtime, with libc++'s classes.
    bool caught = false;
    try {
        throw std::runtime_error(std::string("runtime ") + "error");
    } catch (const std::exception& error) {
        caught = std::strcmp(error.what(), "runtime error") == 0;
    }
    CHECK(caught);
    std::logic_error copied("shared");
    const std::logic_error copy = copied;
    CHECK(std::strcmp(copy.what(), "shared") == 0);

    // A refused allocation calls the new handler, then throws bad_alloc.
    std::set_new_handler(releaseNothing);
    bool refused = false;
    try {
        volatile size_t huge = size_t(-1) / 2;
        // Kept where the compiler must assume it is read: an allocation
        // nobody uses may be left out.
        static char* volatile kept = nullptr;
        kept = new char[huge];
        delete[] kept;
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    CHECK(refused && newHandlerCalled);

    int results[4] = {0, 0, 0, 0};
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = CreateThread(nullptr, 0, readStatic, &results[i], 0, nullptr);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (int i = 0; i < 4; ++i) {
        CloseHandle(threads[i]);
        CHECK(results[i] == 7);
    }
    CHECK(initialisations == 1);

    return checksDone();
}
