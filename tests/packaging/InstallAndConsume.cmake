# Installs the built project's components, alone and together, into fresh
# prefixes, checks what each holds, and configures, builds and runs the
# consumer projects against them as the README says a host does: each row
# names the prefix's components, the consumer, what it is given and what it
# must meet. A consumer on another Qt minor is refused.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DQT5_DIR=...
#         -DQT_VERSION=... -DTARNCFG=... -P InstallAndConsume.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
    endif()
    message(STATUS "${out}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
get_filename_component(qt_lib "${QT5_DIR}/../.." ABSOLUTE)

# A prefix holding the named components ("default" for a plain install).
function(install_prefix name)
    set(prefix "${WORK_DIR}/${name}")
    foreach(component IN LISTS ARGN)
        if(component STREQUAL "default")
            run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
        else()
            run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component ${component})
        endif()
    endforeach()
endfunction()

# The files of a prefix, relative to it.
function(files_of name out)
    file(GLOB_RECURSE files RELATIVE "${WORK_DIR}/${name}" "${WORK_DIR}/${name}/*")
    list(SORT files)
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

# What each component installs alone. Runtime is what a host deploys: the
# plugin in the plugins folder, and not one header, CMake file, TarnCfg or
# program. PluginHost is plugin-host and its child, beside each other.
# StandIn is the stand-in and its part of the package, which alone no
# package reads.
install_prefix(runtime Runtime)
install_prefix(plugin-host PluginHost)
install_prefix(standin-only StandIn)
set(exact_runtime plugins/libTarnCfgRemPlugin.so)
set(exact_plugin-host bin/plugin-host bin/plugin-host-child)
set(exact_standin-only lib/cmake/TarnCfgRemPlugin/TarnCfgStandInTargets-release.cmake
    lib/cmake/TarnCfgRemPlugin/TarnCfgStandInTargets.cmake lib/libTarnCfg.so)
foreach(name runtime plugin-host standin-only)
    files_of(${name} files)
    if(NOT files STREQUAL "${exact_${name}}")
        message(FATAL_ERROR "the ${name} prefix holds ${files}, not ${exact_${name}}")
    endif()
endforeach()

# The default components: never the stand-in.
install_prefix(full default)
files_of(full installed)
list(FILTER installed INCLUDE REGEX "TarnCfg\\.(so|dll|lib)|TarnCfgStandIn")
if(installed)
    message(FATAL_ERROR "the default components install the stand-in: ${installed}")
endif()
foreach(header IpluginInterfaceAPI.h RemCallBack.h TarnCfg.h TarnCfgRemPlugin.h
        TarnCfgRemPluginExport.h PluginEntryPoints.h)
    if(NOT EXISTS "${WORK_DIR}/full/include/TarnCfgRemPlugin/${header}")
        message(FATAL_ERROR "${header} is not installed")
    endif()
endforeach()
install_prefix(full-standin default StandIn)
install_prefix(development Development)
install_prefix(development-standin Development StandIn)

# The product's TarnCfg, which the consumer names: a library outside every
# prefix (here the build's stand-in, copied away from it).
set(real "${WORK_DIR}/real")
file(COPY "${TARNCFG}" DESTINATION "${real}")

# Rows: name | prefix | consumer | extra arguments (;-separated, "-" for
# none) | "runs", or a pattern the failed configure must print. CMake wraps
# its messages wherever a space falls, so the patterns match any spacing.
set(ws "[ \r\n]+")
set(rows
    "interface-alone|development|consumer-interface|-|runs"
    "interface-beside-standin|development-standin|consumer-interface|-DCOMPONENTS=StandIn|runs"
    "class-without-runtime|development-standin|consumer-link|-|component${ws}Plugin:${ws}the${ws}plugin${ws}file${ws}[^ ]*plugins/libTarnCfgRemPlugin.so${ws}is${ws}not${ws}installed:${ws}install${ws}the${ws}Runtime${ws}component"
    "standin-asked-without-it|full|consumer-interface|-DCOMPONENTS=StandIn|component${ws}StandIn:${ws}the${ws}StandIn${ws}component${ws}is${ws}not${ws}installed"
    "standin-alone-is-no-package|standin-only|consumer-interface|-|Could${ws}not${ws}find${ws}a${ws}package${ws}configuration${ws}file${ws}provided${ws}by${ws}\"TarnCfgRemPlugin\""
    "class-with-standin|full-standin|consumer-link|-|runs"
    "load-with-standin|full-standin|consumer-load|-|runs"
    "class-with-product-tarncfg|full|consumer-link|-DTarnCfgRemPlugin_TARNCFG_LIBRARY=${real}/libTarnCfg.so|runs"
    "class-without-tarncfg|full|consumer-link|-|give${ws}-DTarnCfgRemPlugin_TARNCFG_LIBRARY=/path/to/libTarnCfg.so"
    "class-with-missing-tarncfg|full|consumer-link|-DTarnCfgRemPlugin_TARNCFG_LIBRARY=${real}/no/libTarnCfg.so|TarnCfgRemPlugin_TARNCFG_LIBRARY${ws}names${ws}'[^']*/no/libTarnCfg.so',${ws}which${ws}does${ws}not${ws}exist"
    "load-without-tarncfg|full|consumer-load|-|runs")
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 prefix)
    list(GET row 2 consumer)
    list(GET row 3 arguments)
    list(GET row 4 expected)
    if(arguments STREQUAL "-")
        set(arguments "")
    endif()
    message(STATUS "row ${name}: ${consumer} against ${prefix}")
    set(tree "${WORK_DIR}/consumers/${name}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/${consumer}" -B "${tree}" -G "${GENERATOR}"
            "-DQt5_DIR=${QT5_DIR}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/${prefix}"
            -DCMAKE_BUILD_TYPE=Release ${arguments}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT expected STREQUAL "runs")
        if(result EQUAL 0 OR NOT "${out}${err}" MATCHES "${expected}")
            message(FATAL_ERROR "row ${name}: the configure was not refused with '${expected}':\n${out}\n${err}")
        endif()
        continue()
    endif()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "row ${name}: the configure failed:\n${out}\n${err}")
    endif()
    run(${CMAKE_COMMAND} --build "${tree}")
    # The installed libraries carry no path to Qt nor to the product's
    # TarnCfg: those are found as a deployment finds them, on the library
    # path.
    run(${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${qt_lib}:${real}" "${tree}/${consumer}")
endforeach()

# A consumer on another Qt minor is refused when it configures, naming both
# versions: a Qt 5 package that says it is one minor newer.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" built_minor "${QT_VERSION}")
math(EXPR other_minor "${CMAKE_MATCH_2} + 1")
set(other "${CMAKE_MATCH_1}.${other_minor}.0")
set(fake_qt "${WORK_DIR}/qt-${other}/lib/cmake/Qt5")
file(WRITE "${fake_qt}/Qt5ConfigVersion.cmake" "
set(PACKAGE_VERSION ${other})
set(PACKAGE_VERSION_COMPATIBLE TRUE)
")
file(WRITE "${fake_qt}/Qt5Config.cmake" "
set(Qt5Core_VERSION ${other})
foreach(module Core Gui)
    set(Qt5\${module}_FOUND TRUE)
    add_library(Qt5::\${module} INTERFACE IMPORTED)
endforeach()
")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/consumer-load" -B "${WORK_DIR}/other-qt"
        -G "${GENERATOR}" "-DQt5_DIR=${fake_qt}" "-DCMAKE_PREFIX_PATH=${WORK_DIR}/full-standin"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \r\n]+" " " said "${out}${err}")
if(result EQUAL 0 OR NOT said MATCHES "built with Qt ${QT_VERSION}; this project uses Qt ${other}")
    message(FATAL_ERROR "a consumer on Qt ${other} of a package built with Qt ${QT_VERSION} was not refused naming both:\n${out}\n${err}")
endif()
