# The MSVC-ABI kit is shared by every checkout of the same sources: its
# cache key must not change with the checkout's folder. Two copies of the
# script and its sources, in folders of different lengths, give one key;
# a changed source gives another.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P MsvcKitKey.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(keys "")
foreach(folder a a-longer-folder-name changed)
    set(copy "${WORK_DIR}/${folder}")
    file(MAKE_DIRECTORY "${copy}/scripts")
    file(COPY "${SOURCE_DIR}/scripts/msvc-kit.sh" DESTINATION "${copy}/scripts")
    file(COPY "${SOURCE_DIR}/msvc-abi" DESTINATION "${copy}")
    if(folder STREQUAL "changed")
        file(APPEND "${copy}/msvc-abi/runtime/Startup.h" "\n")
    endif()
    execute_process(COMMAND "${copy}/scripts/msvc-kit.sh" 2015 --key
        OUTPUT_VARIABLE key OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT key MATCHES "^[0-9a-f]+$")
        message(FATAL_ERROR "msvc-kit.sh --key in ${copy} failed (${status}): ${key}")
    endif()
    set(key_${folder} "${key}")
endforeach()
if(NOT key_a STREQUAL key_a-longer-folder-name)
    message(FATAL_ERROR "the kit's key moves with the folder: ${key_a} in a, ${key_a-longer-folder-name} in a-longer-folder-name")
endif()
if(key_a STREQUAL key_changed)
    message(FATAL_ERROR "the kit's key ${key_a} did not change with a source")
endif()
message(STATUS "one key, ${key_a}, in both folders; ${key_changed} for a changed source")
