# 32-bit Windows in MSVC's ABI with no Microsoft software: clang-cl and
# lld-link with the kit of scripts/msvc-kit.sh, named by TARN_MSVC_KIT (its
# version, 2015 or 2013, is the kit's). CMake takes clang-cl for MSVC: the
# project's if(MSVC) branches run, /W4 and /WX included. Qt is given by
# Qt5_DIR (scripts/host-qt.sh msvc).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

if(NOT DEFINED ENV{TARN_MSVC_KIT} OR NOT EXISTS "$ENV{TARN_MSVC_KIT}/kit.cmake")
    message(FATAL_ERROR "TARN_MSVC_KIT must name the MSVC-ABI kit (TARN_MSVC_KIT=$(scripts/msvc-kit.sh | tail -n 1))")
endif()
include("$ENV{TARN_MSVC_KIT}/kit.cmake")

set(CMAKE_C_COMPILER ${TARN_MSVC_LLVM_DIR}/clang-cl)
set(CMAKE_CXX_COMPILER ${TARN_MSVC_LLVM_DIR}/clang-cl)
set(CMAKE_LINKER ${TARN_MSVC_LLVM_DIR}/lld-link)
set(CMAKE_AR ${TARN_MSVC_LLVM_DIR}/llvm-lib)
set(CMAKE_RC_COMPILER ${TARN_MSVC_LLVM_DIR}/llvm-rc)
set(CMAKE_MT ${TARN_MSVC_LLVM_DIR}/llvm-mt)

set(CMAKE_C_FLAGS_INIT "${TARN_MSVC_COMPILE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TARN_MSVC_COMPILE_FLAGS}")
set(CMAKE_RC_FLAGS_INIT "${TARN_MSVC_RC_FLAGS}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${TARN_MSVC_LINK_FLAGS}")
endforeach()
# No debug runtime (ucrtbased, msvcrtd) exists here: CMake's own checks
# build in release.
set(CMAKE_TRY_COMPILE_CONFIGURATION Release)
set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreadedDLL)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
