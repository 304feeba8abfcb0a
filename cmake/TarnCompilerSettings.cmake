# Warnings are errors for the project's own code. The option exists for a
# toolchain this project has not been built with yet, where a new warning
# should not stop a first build.
option(TARN_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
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
