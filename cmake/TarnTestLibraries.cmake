# Whether the tests and the benchmarks are built. A plain configure needs
# nothing but a compiler and Qt 5: the tests come when GoogleTest is there,
# the benchmarks when Google Benchmark is, each left out with one status
# line otherwise. Asked for explicitly (-DBUILD_TESTING=ON,
# -DTARN_BUILD_BENCHMARKS=ON), a missing library is an error that names it.

# GoogleTest: Debian's package, or when cross-compiling the sources that the
# same package ships, built for the target.
set(TARN_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the target when cross-compiling")
if(CMAKE_CROSSCOMPILING)
    if(EXISTS "${TARN_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        set(_tarn_gtest_found ON)
    else()
        set(_tarn_gtest_found OFF)
    endif()
else()
    find_package(GTest QUIET)
    set(_tarn_gtest_found ${GTest_FOUND})
endif()

if(NOT DEFINED BUILD_TESTING)
    if(NOT _tarn_gtest_found)
        message(STATUS "Tests not built: GoogleTest not found (Debian: libgtest-dev)")
    endif()
    set(BUILD_TESTING ${_tarn_gtest_found} CACHE BOOL "Build the tests")
elseif(BUILD_TESTING AND NOT _tarn_gtest_found)
    message(FATAL_ERROR "BUILD_TESTING is ON but GoogleTest was not found: install it "
        "(Debian: libgtest-dev) or configure with -DBUILD_TESTING=OFF")
endif()
include(CTest)

# Google Benchmark. The benchmarks count allocations by replacing malloc,
# which a sanitizer build must own, and run on the build machine only.
if(TARN_SANITIZE OR CMAKE_CROSSCOMPILING)
    set(_tarn_benchmark_possible OFF)
else()
    find_package(benchmark QUIET)
    set(_tarn_benchmark_possible ${benchmark_FOUND})
endif()
if(NOT DEFINED TARN_BUILD_BENCHMARKS)
    if(NOT _tarn_benchmark_possible AND NOT TARN_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
        message(STATUS "Benchmarks not built: Google Benchmark not found (Debian: libbenchmark-dev)")
    endif()
    set(TARN_BUILD_BENCHMARKS ${_tarn_benchmark_possible} CACHE BOOL "Build the benchmarks")
elseif(TARN_BUILD_BENCHMARKS AND NOT _tarn_benchmark_possible)
    message(FATAL_ERROR "TARN_BUILD_BENCHMARKS is ON but the benchmarks cannot be built here: "
        "they need Google Benchmark (Debian: libbenchmark-dev), a build without "
        "sanitizers and the build machine's own target")
endif()

# The tests watch the library's side through the stand-in's journal.
if(BUILD_TESTING AND TARNCFG_LIBRARY)
    message(STATUS "Tests need the stand-in TarnCfg; not built against TARNCFG_LIBRARY")
    set(BUILD_TESTING OFF)
endif()
