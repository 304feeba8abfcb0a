# A Visual Studio preset's build with clang-cl standing in for MSVC: the
# preset's generator and toolset are read and held to what the README
# says, its cache variables (through what it inherits) configure the
# project with Ninja and the clang-cl toolchain (the kit named by
# TARN_MSVC_KIT), and the build holds what the README says it builds: the
# plugin and the stand-in in bin/, plugin-host only where the preset builds
# it. What it does not prove: the Visual Studio generator, the toolset's
# selection and cl.exe itself.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DPRESET=... -DGENERATOR_EXPECTED=...
#         -DTOOLSET_EXPECTED=... -DARCHITECTURE_EXPECTED=... -DPLUGIN_HOST_EXPECTED=ON|OFF
#         -DQT5_DIR=...
#         -P WindowsPresetStandIn.cmake

file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")

# The preset's field FIELD (a string, or an object's "value"), its own or
# the first one it inherits.
function(preset_field name field out)
    set(${out} "" PARENT_SCOPE)
    foreach(index RANGE ${last})
        string(JSON this GET "${presets}" configurePresets ${index} name)
        if(NOT this STREQUAL name)
            continue()
        endif()
        string(JSON value ERROR_VARIABLE missing GET "${presets}" configurePresets ${index} ${field})
        if(NOT missing)
            string(JSON type TYPE "${presets}" configurePresets ${index} ${field})
            if(type STREQUAL "OBJECT")
                string(JSON value GET "${value}" value)
            endif()
            set(${out} "${value}" PARENT_SCOPE)
            return()
        endif()
        string(JSON parent ERROR_VARIABLE orphan GET "${presets}" configurePresets ${index} inherits)
        if(NOT orphan)
            preset_field(${parent} ${field} value)
            set(${out} "${value}" PARENT_SCOPE)
        endif()
        return()
    endforeach()
    message(FATAL_ERROR "no configure preset ${name}")
endfunction()

# The cache variables, the inherited ones first so that the preset's own win.
function(preset_cache name out)
    set(arguments "")
    foreach(index RANGE ${last})
        string(JSON this GET "${presets}" configurePresets ${index} name)
        if(NOT this STREQUAL name)
            continue()
        endif()
        string(JSON parent ERROR_VARIABLE orphan GET "${presets}" configurePresets ${index} inherits)
        if(NOT orphan)
            preset_cache(${parent} arguments)
        endif()
        string(JSON variables ERROR_VARIABLE none GET "${presets}" configurePresets ${index} cacheVariables)
        if(NOT none)
            string(JSON variable_count LENGTH "${variables}")
            math(EXPR variable_last "${variable_count} - 1")
            foreach(variable_index RANGE ${variable_last})
                string(JSON key MEMBER "${variables}" ${variable_index})
                string(JSON value GET "${variables}" ${key})
                string(REPLACE "\${sourceDir}" "${SOURCE_DIR}" value "${value}")
                list(APPEND arguments "-D${key}=${value}")
            endforeach()
        endif()
    endforeach()
    set(${out} "${arguments}" PARENT_SCOPE)
endfunction()

preset_field(${PRESET} generator generator)
preset_field(${PRESET} toolset toolset)
preset_field(${PRESET} architecture architecture)
if(NOT generator STREQUAL GENERATOR_EXPECTED OR NOT toolset STREQUAL TOOLSET_EXPECTED
        OR NOT architecture STREQUAL ARCHITECTURE_EXPECTED)
    message(FATAL_ERROR "${PRESET} is '${generator}' -T '${toolset}' -A '${architecture}', "
        "not '${GENERATOR_EXPECTED}' -T '${TOOLSET_EXPECTED}' -A '${ARCHITECTURE_EXPECTED}'")
endif()

# The kit's Qt in place of $env{QT5_DIR}, the stand-in in place of the
# product's TarnCfg; a variable given twice keeps its last value.
preset_cache(${PRESET} cache)
list(FILTER cache EXCLUDE REGEX "^-D(CMAKE_PREFIX_PATH|TARNCFG_LIBRARY)=")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja
        "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/clang-cl-msvc-x86.cmake"
        -DCMAKE_BUILD_TYPE=Release "-DQt5_DIR=${QT5_DIR}" ${cache}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PRESET}'s variables do not configure with clang-cl:\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}" --parallel 4
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PRESET}'s build with clang-cl failed:\n${out}\n${err}")
endif()

set(expected bin/TarnCfg.dll bin/TarnCfgRemPlugin.dll)
if(PLUGIN_HOST_EXPECTED)
    list(APPEND expected bin/plugin-host.exe bin/plugin-host-child.exe)
endif()
file(GLOB built RELATIVE "${WORK_DIR}" "${WORK_DIR}/bin/*.exe" "${WORK_DIR}/bin/*.dll")
list(SORT built)
list(SORT expected)
if(NOT built STREQUAL "${expected}")
    message(FATAL_ERROR "${PRESET} with clang-cl builds ${built}, not ${expected}")
endif()
string(REPLACE ";" ", " built "${built}")
if(toolset)
    string(PREPEND toolset ", -T ")
endif()
message(STATUS "${PRESET} (${generator}${toolset}) with clang-cl builds ${built}")
