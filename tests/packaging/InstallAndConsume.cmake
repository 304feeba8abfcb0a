# Installs the built project into a fresh prefix, then configures, builds and
# runs the two consumer projects against the installed package.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -P InstallAndConsume.cmake

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
    endif()
    message(STATUS "${out}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(header IpluginInterfaceAPI.h RemCallBack.h TarnCfg.h TarnCfgRemPlugin.h
        TarnCfgRemPluginExport.h PluginEntryPoints.h)
    if(NOT EXISTS "${prefix}/include/TarnCfgRemPlugin/${header}")
        message(FATAL_ERROR "${header} is not installed")
    endif()
endforeach()

foreach(consumer consumer-link consumer-load)
    set(tree "${WORK_DIR}/${consumer}")
    run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/${consumer}" -B "${tree}" -G "${GENERATOR}"
        "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release)
    run(${CMAKE_COMMAND} --build "${tree}")
    run("${tree}/${consumer}")
endforeach()
