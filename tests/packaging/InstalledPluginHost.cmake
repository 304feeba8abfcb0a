# The Windows install as the README's steps lay it out, run under Wine with
# no DLL folder on WINEPATH: PluginHost into a folder of its own, where
# plugin-host.exe runs beside its Qt, platform plugins and runtime; Runtime
# and StandIn into a copy of the host's folder (the host's program, its Qt
# and runtime), Runtime bringing the plugin alone and StandIn TarnCfg.dll
# beside the host's executable; then plugin-host.exe judges the plugin
# against that folder and the host's program loads it there.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DHOST_FOLDER=... -DHOST_PROGRAM=...
#         -DWINE=... -DWINE_PREFIX=... -P InstalledPluginHost.cmake

function(install_component prefix component)
    execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
            --component ${component}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "installing ${component} failed:\n${out}\n${err}")
    endif()
endfunction()

function(expect_files prefix what)
    file(GLOB_RECURSE files RELATIVE "${prefix}" "${prefix}/*")
    list(SORT files)
    set(expected ${ARGN})
    list(SORT expected)
    if(NOT files STREQUAL "${expected}")
        message(FATAL_ERROR "${what} holds ${files}, not ${expected}")
    endif()
endfunction()

# A Windows program of the install under Wine, from FOLDER, with the DLL
# folders of no build on its path.
function(wine_run folder expected_output)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=WINEQT_PLUGIN_PATH "WINEPATH="
            "WINEPREFIX=${WINE_PREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
            WINEQT_QPA_PLATFORM=offscreen "${WINE}" ${ARGN}
        WORKING_DIRECTORY "${folder}" TIMEOUT 300
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REPLACE ";" " " command "${ARGN}")
    if(NOT result EQUAL 0 OR NOT out MATCHES "${expected_output}")
        message(FATAL_ERROR "${command} (in ${folder}) exited ${result}, "
            "expected '${expected_output}':\n${out}\n${err}")
    endif()
    message(STATUS "${command}:\n${out}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
set(tools "${WORK_DIR}/plugin-host")
set(host "${WORK_DIR}/Kelvo")

# plugin-host as windeployqt lays a program out: Qt's DLLs, the platforms
# and MinGW's runtime beside the two programs.
install_component("${tools}" PluginHost)
expect_files("${tools}" "the PluginHost component"
    bin/plugin-host.exe bin/plugin-host-child.exe bin/Qt5Core.dll bin/Qt5Gui.dll
    bin/Qt5Widgets.dll bin/platforms/qoffscreen.dll bin/libgcc_s_dw2-1.dll
    bin/libstdc++-6.dll bin/libwinpthread-1.dll)

# Runtime alone brings the plugin and no Qt or runtime that could shadow the
# host's; the stand-in's DLL lands beside the host's executable.
install_component("${WORK_DIR}/runtime-only" Runtime)
expect_files("${WORK_DIR}/runtime-only" "the Runtime component" plugins/TarnCfgRemPlugin.dll)
install_component("${WORK_DIR}/standin-only" StandIn)
expect_files("${WORK_DIR}/standin-only" "the StandIn component" TarnCfg.dll lib/TarnCfg.dll.a
    lib/cmake/TarnCfgRemPlugin/TarnCfgStandInTargets-release.cmake
    lib/cmake/TarnCfgRemPlugin/TarnCfgStandInTargets.cmake)

# The host's folder without what the install brings.
file(GLOB host_files LIST_DIRECTORIES true RELATIVE "${HOST_FOLDER}" "${HOST_FOLDER}/*")
list(REMOVE_ITEM host_files plugins TarnCfg.dll)
file(MAKE_DIRECTORY "${host}")
foreach(file IN LISTS host_files)
    file(COPY "${HOST_FOLDER}/${file}" DESTINATION "${host}")
endforeach()
install_component("${host}" Runtime)
install_component("${host}" StandIn)

string(REPLACE "/" "\\" host_windows "Z:${host}")
wine_run("${WORK_DIR}" "^plugin-host [0-9.]+" "${tools}/bin/plugin-host.exe" --version)
wine_run("${WORK_DIR}" "Verdict: OK - Qt [0-9.]+ loads it and casts it"
    "${tools}/bin/plugin-host.exe" --for-host --host-dir "${host_windows}"
    inspect "${host_windows}\\plugins\\TarnCfgRemPlugin.dll")
wine_run("${host}" "TarnCfgRemPlugin.dll: loaded and cast" "${host}/${HOST_PROGRAM}")
