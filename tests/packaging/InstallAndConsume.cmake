# Installs the built project's Runtime component alone and checks that it
# holds no development file and no TarnCfg, then the default components into
# a fresh prefix (again no TarnCfg), the stand-in's component beside them,
# and configures, builds and runs the two consumer projects against the
# installed package; a consumer on another Qt minor is refused.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DQT5_DIR=...
#         -DQT_VERSION=... -P InstallAndConsume.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
    endif()
    message(STATUS "${out}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

# Runtime alone is what a host deploys: the plugin in the plugins folder and
# plugin-host, and not one header, CMake file or TarnCfg (the host has the
# product's own).
set(runtime "${WORK_DIR}/runtime")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${runtime}" --component Runtime)
file(GLOB_RECURSE deployed RELATIVE "${runtime}" "${runtime}/*")
foreach(file IN LISTS deployed)
    if(file MATCHES "\\.(h|cmake)$|(^|/)(lib)?TarnCfg\\.")
        message(FATAL_ERROR "the Runtime component installs ${file}")
    endif()
endforeach()
foreach(expected plugins/libTarnCfgRemPlugin.so bin/plugin-host)
    if(NOT EXISTS "${runtime}/${expected}")
        message(FATAL_ERROR "the Runtime component lacks ${expected}; it holds: ${deployed}")
    endif()
endforeach()

# The default components: Development beside Runtime, what a host builds
# against; still no TarnCfg.
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*TarnCfg.so*" "${prefix}/*TarnCfg.dll*"
    "${prefix}/*TarnCfg.lib" "${prefix}/*TarnCfgStandIn*")
if(installed)
    message(FATAL_ERROR "the default components install the stand-in: ${installed}")
endif()
# The stand-in only where named, here for the consumers to run against.
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component StandIn)

foreach(header IpluginInterfaceAPI.h RemCallBack.h TarnCfg.h TarnCfgRemPlugin.h
        TarnCfgRemPluginExport.h PluginEntryPoints.h)
    if(NOT EXISTS "${prefix}/include/TarnCfgRemPlugin/${header}")
        message(FATAL_ERROR "${header} is not installed")
    endif()
endforeach()

# The installed package names the targets by the names the tree uses.
file(READ "${prefix}/lib/cmake/TarnCfgRemPlugin/TarnCfgRemPluginTargets.cmake" targets)
file(READ "${prefix}/lib/cmake/TarnCfgRemPlugin/TarnCfgStandInTargets.cmake" standin)
string(APPEND targets "${standin}")
foreach(target Interface TarnCfgHeaders TarnCfg TarnCfgRemPlugin)
    string(FIND "${targets}" "add_library(TarnCfgRemPlugin::${target} " found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the installed package does not define TarnCfgRemPlugin::${target}")
    endif()
endforeach()

foreach(consumer consumer-link consumer-load)
    set(tree "${WORK_DIR}/${consumer}")
    run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/${consumer}" -B "${tree}" -G "${GENERATOR}" "-DQt5_DIR=${QT5_DIR}"
        "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release)
    run(${CMAKE_COMMAND} --build "${tree}")
    # The installed libraries carry no path to Qt: the build's own Qt is
    # found as a deployment finds it, on the library path.
    get_filename_component(qt_lib "${QT5_DIR}/../.." ABSOLUTE)
    run(${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${qt_lib}" "${tree}/${consumer}")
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
        -G "${GENERATOR}" "-DQt5_DIR=${fake_qt}" "-DCMAKE_PREFIX_PATH=${prefix}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \r\n]+" " " said "${out}${err}")
if(result EQUAL 0 OR NOT said MATCHES "built with Qt ${QT_VERSION}; this project uses Qt ${other}")
    message(FATAL_ERROR "a consumer on Qt ${other} of a package built with Qt ${QT_VERSION} was not refused naming both:\n${out}\n${err}")
endif()
