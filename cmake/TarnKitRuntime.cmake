# The compiler runtime DLLs a Windows program of this build needs beside it,
# as windeployqt lays a program out: TARN_KIT_RUNTIME_DLLS. MinGW's (GCC's
# runtime and winpthread) have no redistributable and always go beside the
# program. MSVC's are those of the redistributable, found in the Visual
# Studio that builds (InstallRequiredSystemLibraries); with clang-cl off
# Windows (the MSVC-ABI kit) there is none to copy: Wine's own runtime DLLs
# stand in, and the list is empty.
set(TARN_KIT_RUNTIME_DLLS "")
if(MINGW)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
        OUTPUT_VARIABLE _tarn_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_tarn_gcc_runtime "${_tarn_libgcc}" DIRECTORY)
    get_filename_component(_tarn_compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    # Debian keeps GCC's DLLs beside libgcc and winpthread's in the target's
    # lib; a MinGW on Windows keeps all three beside the compiler.
    set(_tarn_runtime_search "${_tarn_gcc_runtime}" "${_tarn_compiler_dir}")
    foreach(_tarn_root IN LISTS CMAKE_FIND_ROOT_PATH)
        list(APPEND _tarn_runtime_search "${_tarn_root}/lib" "${_tarn_root}/bin")
    endforeach()
    foreach(_tarn_dll libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
        find_file(TARN_MINGW_${_tarn_dll} ${_tarn_dll} PATHS ${_tarn_runtime_search}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        if(NOT TARN_MINGW_${_tarn_dll})
            message(FATAL_ERROR "${_tarn_dll}, MinGW's runtime, not found in ${_tarn_runtime_search}")
        endif()
        list(APPEND TARN_KIT_RUNTIME_DLLS "${TARN_MINGW_${_tarn_dll}}")
    endforeach()
elseif(MSVC AND CMAKE_HOST_WIN32)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_LIBS_SKIP TRUE)
    set(CMAKE_INSTALL_UCRT_LIBRARIES TRUE)
    include(InstallRequiredSystemLibraries)
    set(TARN_KIT_RUNTIME_DLLS ${CMAKE_INSTALL_SYSTEM_RUNTIME_LIBS})
endif()
