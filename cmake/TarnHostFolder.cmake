# A Kelvo host's folder as the host ships one on Windows: the host's program
# beside Qt's DLLs, Qt's offscreen platform, the kit's runtime DLLs and
# TarnCfg; the plugin in plugins/, where Windows does not look for the
# plugin's own DLLs. Laid out after PROGRAM is built.
function(tarn_host_folder)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;FOLDER" "")
    get_filename_component(qt_plugins "${Qt5_DIR}/../../../plugins" ABSOLUTE)
    # MinGW's programs need its runtime beside them; an MSVC program's is the
    # system's (the universal C runtime) or the redistributable's.
    set(runtime "")
    if(MINGW)
        set(runtime ${TARN_KIT_RUNTIME_DLLS})
    endif()
    add_custom_command(TARGET ${arg_PROGRAM} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${arg_FOLDER}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_FOLDER}/plugins ${arg_FOLDER}/platforms
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${arg_PROGRAM}> $<TARGET_FILE:TarnCfg>
            $<TARGET_FILE:Qt5::Core> $<TARGET_FILE:Qt5::Gui> $<TARGET_FILE:Qt5::Widgets>
            ${runtime} ${arg_FOLDER}/
        COMMAND ${CMAKE_COMMAND} -E copy ${qt_plugins}/platforms/qoffscreen.dll ${arg_FOLDER}/platforms/
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:TarnCfgRemPlugin> ${arg_FOLDER}/plugins/
        VERBATIM)
    add_dependencies(${arg_PROGRAM} TarnCfgRemPlugin TarnCfg)
endfunction()
