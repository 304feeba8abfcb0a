# `cmake -S . -B build` as a packager runs it, with GoogleTest and Google
# Benchmark hidden from CMake: it configures with one status line for each,
# builds the plugin and plugin-host, and warnings are not errors.
#   cmake -DPROJECT_DIR=... -DWORK_DIR=... -DGENERATOR=... -DQT5_DIR=... -P PlainConfigure.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${PROJECT_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}" "-DQt5_DIR=${QT5_DIR}"
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "a plain configure failed:\n${out}\n${err}")
endif()
foreach(line "Tests not built: GoogleTest not found (Debian: libgtest-dev)"
        "Benchmarks not built: Google Benchmark not found (Debian: libbenchmark-dev)")
    string(FIND "${out}" "${line}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "no status line \"${line}\" in:\n${out}")
    endif()
endforeach()
file(STRINGS "${WORK_DIR}/CMakeCache.txt" werror REGEX "^TARN_WARNINGS_AS_ERRORS:BOOL=")
if(NOT werror STREQUAL "TARN_WARNINGS_AS_ERRORS:BOOL=OFF")
    message(FATAL_ERROR "warnings are errors by default: ${werror}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "a plain build failed:\n${out}\n${err}")
endif()
foreach(built lib/libTarnCfgRemPlugin.so bin/plugin-host)
    if(NOT EXISTS "${WORK_DIR}/${built}")
        message(FATAL_ERROR "a plain build made no ${built}")
    endif()
endforeach()
