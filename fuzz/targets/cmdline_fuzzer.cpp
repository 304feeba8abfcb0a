/*
 * Connects libFuzzer to the commandLine body: Qt starts first, then each input passes through
 * unchanged.
 */
#include "FuzzBodies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    pluginhost::fuzz::startQt(argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return pluginhost::fuzz::commandLine(data, size);
}
