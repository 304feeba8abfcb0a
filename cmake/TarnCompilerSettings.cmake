# Warnings are errors in the presets and in CI. A packager's plain build
# leaves them warnings, so that the next compiler's new warning does not
# stop it.
option(TARN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(MSVC)
    add_compile_options(/W4 $<$<BOOL:${TARN_WARNINGS_AS_ERRORS}>:/WX>)
else()
    add_compile_options(-Wall -Wextra $<$<BOOL:${TARN_WARNINGS_AS_ERRORS}>:-Werror>)
endif()

# Settings every shared library of the project gets: an undefined symbol is a
# link error, not a load failure in the host, and Windows names carry no
# "lib" prefix under any toolchain.
function(tarn_shared_library target)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
    endif()
endfunction()

# The Qt habits of the shipped code (the plugin, plugin-host, the stand-in):
# no implicit conversion between const char* and QString or QUrl, no
# narrowing in connect(), and no name that shadows another.
function(tarn_strict_code target)
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
    if(MSVC)
        # C4456-C4459: a declaration hides a local, a parameter, a member, a
        # global. MSVC has them from 2015 (19.00) on; 2013's cl does not know
        # the numbers (command-line warning D9014).
        if(MSVC_VERSION GREATER_EQUAL 1900)
            target_compile_options(${target} PRIVATE /w14456 /w14457 /w14458 /w14459)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wshadow)
    endif()
endfunction()

# What the host's kits compile (Qt 5.6's are MSVC 2013 and 2015 and MinGW
# 4.9): C++11, no later library part, no extension, held to it by the
# compiler. The interface and TarnCfg's declarations come in through these.
function(tarn_host_kit_code target)
    set_target_properties(${target} PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON)
    # C4640: a local static built on first use, which MSVC 2013 does with no
    # guard against a second thread; each one says why that is safe.
    if(MSVC)
        target_compile_options(${target} PRIVATE /w34640)
    endif()
    if(NOT MSVC)
        target_compile_options(${target} PRIVATE -pedantic-errors)
    endif()
endfunction()

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole project,
# every finding fatal.
option(TARN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TARN_SANITIZE)
    if(MSVC)
        add_compile_options(/fsanitize=address)
    else()
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()

# ThreadSanitizer, for plugin-host's folder scans side by side (its own
# preset: it cannot be combined with AddressSanitizer).
option(TARN_TSAN "Build with ThreadSanitizer" OFF)
if(TARN_TSAN)
    if(TARN_SANITIZE)
        message(FATAL_ERROR "TARN_TSAN and TARN_SANITIZE cannot be combined")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# libFuzzer's coverage over the whole project (the fuzz preset, clang only,
# with TARN_SANITIZE): the readers are instrumented, and only the fuzz
# targets link libFuzzer's own main.
option(TARN_FUZZ "Build the libFuzzer targets (clang, with TARN_SANITIZE)" OFF)
if(TARN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT TARN_SANITIZE)
        message(FATAL_ERROR "TARN_FUZZ needs clang and TARN_SANITIZE (the fuzz preset)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
