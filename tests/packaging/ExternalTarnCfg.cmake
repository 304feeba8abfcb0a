# Configures the project in a fresh tree against a TarnCfg built elsewhere,
# builds the plugin, and checks that the stand-in was not built there and
# that the plugin resolves TarnCfg to the named library.
#   cmake -DPROJECT_DIR=... -DWORK_DIR=... -DGENERATOR=... -DQT5_DIR=... -DTARNCFG=... -P ExternalTarnCfg.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${PROJECT_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}" "-DQt5_DIR=${QT5_DIR}"
            -DCMAKE_BUILD_TYPE=Release "-DTARNCFG_LIBRARY=${TARNCFG}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}" --target TarnCfgRemPlugin plugin-host
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "build failed:\n${out}\n${err}")
endif()

get_filename_component(tarncfg_name "${TARNCFG}" NAME)
file(GLOB_RECURSE stand_ins "${WORK_DIR}/${tarncfg_name}")
if(stand_ins)
    message(FATAL_ERROR "the stand-in was built although TARNCFG_LIBRARY was given: ${stand_ins}")
endif()

set(plugin "${WORK_DIR}/lib/libTarnCfgRemPlugin.so")
execute_process(COMMAND ldd "${plugin}" OUTPUT_VARIABLE dependencies RESULT_VARIABLE result)
get_filename_component(tarncfg_real "${TARNCFG}" REALPATH)
string(FIND "${dependencies}" "${tarncfg_name} => ${tarncfg_real}" found)
if(NOT result EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "the plugin does not resolve ${tarncfg_name} to ${tarncfg_real}:\n${dependencies}")
endif()

execute_process(COMMAND "${WORK_DIR}/bin/plugin-host" inspect "${plugin}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "plugin-host inspect failed:\n${out}\n${err}")
endif()
message(STATUS "${out}")
