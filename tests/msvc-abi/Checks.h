#ifndef CHECKS_H
#define CHECKS_H

// The checks of the MSVC-ABI gate's programs, which run without GoogleTest
// (it needs libc++'s compiled library, which the kit lacks): each failed
// check prints a line, and the program's exit status is their number.

#include <cstdio>

inline int& failedChecks()
{
    static int failures = 0;
    return failures;
}

inline void check(bool passed, const char* what, int line)
{
    if (!passed) {
        std::printf("FAIL line %d: %s\n", line, what);
        ++failedChecks();
    }
}
#define CHECK(condition) check((condition), #condition, __LINE__)

// The last line of a program, and its exit status.
inline int checksDone()
{
    std::printf("%s: %d failed checks\n", failedChecks() ? "FAILED" : "passed", failedChecks());
    return failedChecks();
}

#endif // CHECKS_H
