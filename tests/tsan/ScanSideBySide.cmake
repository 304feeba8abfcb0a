# plugin-host built with ThreadSanitizer scans a mixed folder with workers
# side by side, three times over: no report, whatever the verdicts (a
# crashing plugin's child reports its crash, which is no finding).
# -DPLUGIN_HOST=... -DWORK_DIR=... -DSUPPRESSIONS=... -DFILES=a;b;...
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/plugins")
set(index 0)
foreach(copy 1 2)
    foreach(source IN LISTS FILES)
        get_filename_component(name "${source}" NAME)
        math(EXPR index "${index} + 1")
        configure_file("${source}" "${WORK_DIR}/plugins/lib${copy}-${index}-${name}" COPYONLY)
    endforeach()
endforeach()

set(ENV{TSAN_OPTIONS}
    "halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=${SUPPRESSIONS}")
set(ENV{QT_QPA_PLATFORM} offscreen)
foreach(run 1 2 3)
    foreach(form "" "--json")
        execute_process(
            COMMAND "${PLUGIN_HOST}" ${form} --jobs 8 inspect "${WORK_DIR}/plugins"
            RESULT_VARIABLE status
            OUTPUT_VARIABLE out
            ERROR_VARIABLE err
            TIMEOUT 300)
        if(status EQUAL 66 OR err MATCHES "WARNING: ThreadSanitizer")
            message(FATAL_ERROR "ThreadSanitizer reported (run ${run} ${form}):\n${err}")
        endif()
        # The scan itself finished and judged the folder: 1, some plugins fail.
        if(NOT status EQUAL 1)
            message(FATAL_ERROR "plugin-host ended with ${status} (run ${run} ${form}):\n${err}")
        endif()
    endforeach()
endforeach()
