# Installs the built project's Runtime component alone and checks that it
# holds no development file, then Runtime and Development into a fresh
# prefix, and configures, builds and runs the two consumer projects against
# the installed package.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DQT5_DIR=... -P InstallAndConsume.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
    endif()
    message(STATUS "${out}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

# Runtime alone is what a host deploys: the libraries and plugin-host, and
# not one header or CMake file.
set(runtime "${WORK_DIR}/runtime")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${runtime}" --component Runtime)
file(GLOB_RECURSE deployed RELATIVE "${runtime}" "${runtime}/*")
foreach(file IN LISTS deployed)
    if(file MATCHES "\\.(h|cmake)$")
        message(FATAL_ERROR "the Runtime component installs ${file}")
    endif()
endforeach()
foreach(expected lib/libTarnCfgRemPlugin.so lib/libTarnCfg.so bin/plugin-host)
    if(NOT EXISTS "${runtime}/${expected}")
        message(FATAL_ERROR "the Runtime component lacks ${expected}; it holds: ${deployed}")
    endif()
endforeach()

# Development beside Runtime is what a host builds against.
set(prefix "${WORK_DIR}/prefix")
foreach(component Runtime Development)
    run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}" --component ${component})
endforeach()

foreach(header IpluginInterfaceAPI.h RemCallBack.h TarnCfg.h TarnCfgRemPlugin.h
        TarnCfgRemPluginExport.h PluginEntryPoints.h)
    if(NOT EXISTS "${prefix}/include/TarnCfgRemPlugin/${header}")
        message(FATAL_ERROR "${header} is not installed")
    endif()
endforeach()

# The installed package names the targets by the names the tree uses.
file(READ "${prefix}/lib/cmake/TarnCfgRemPlugin/TarnCfgRemPluginTargets.cmake" targets)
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
