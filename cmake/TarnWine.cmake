# The Windows build's programs run here under Wine: CTest, and
# gtest_discover_tests when it lists the tests, start every test executable
# through a wrapper that gives Wine the DLL folders and Qt's settings.
if(NOT (CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_HOST_UNIX) OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()

find_program(TARN_WINE NAMES wine)
if(NOT TARN_WINE)
    message(STATUS "Wine not found: the Windows programs build but the tests cannot run here")
    return()
endif()

# Qt's DLLs and plugins, from where the imported Qt Core DLL sits.
get_target_property(_tarn_qtcore_dll Qt5::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_tarn_qt_bin "${_tarn_qtcore_dll}" DIRECTORY)
get_filename_component(_tarn_qt_plugins "${_tarn_qt_bin}/../plugins" ABSOLUTE)

# The kit's runtime DLLs' folders (MinGW's; TarnKitRuntime); an MSVC
# program's runtime (the universal C runtime, VCRUNTIME140) is Wine's own.
set(_tarn_runtime_dirs "")
foreach(_tarn_dll IN LISTS TARN_KIT_RUNTIME_DLLS)
    get_filename_component(_tarn_dir "${_tarn_dll}" DIRECTORY)
    list(APPEND _tarn_runtime_dirs "${_tarn_dir}")
endforeach()
list(REMOVE_DUPLICATES _tarn_runtime_dirs)

# Windows paths on Wine's Z: drive, which is the whole Unix file system.
set(TARN_WINE_DLL_PATH "")
foreach(_tarn_dir IN ITEMS "${_tarn_qt_bin}" ${_tarn_runtime_dirs})
    string(REPLACE "/" "\\" _tarn_dir "Z:${_tarn_dir}")
    list(APPEND TARN_WINE_DLL_PATH "${_tarn_dir}")
endforeach()
list(JOIN TARN_WINE_DLL_PATH ";" TARN_WINE_DLL_PATH)
string(REPLACE "/" "\\" TARN_WINE_QT_PLUGINS "Z:${_tarn_qt_plugins}")
set(TARN_WINE_PREFIX "${PROJECT_BINARY_DIR}/wineprefix" CACHE PATH
    "The Wine prefix the Windows tests run in, made on first use")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine/wine-run.in ${PROJECT_BINARY_DIR}/wine-run @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
message(STATUS "Windows programs run under Wine through ${CMAKE_CROSSCOMPILING_EMULATOR}")
