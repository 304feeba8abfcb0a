# scripts/host-qt.sh refuses an archive that is missing or is not a qtbase
# 5.6 before it builds anything, naming what it found.
#   cmake -DSCRIPT=... -DWORK_DIR=... -P HostQtArchive.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A source tree with a module version, packed as a release archive is.
function(make_archive name version)
    set(tree "${WORK_DIR}/${name}")
    file(WRITE "${tree}/src/corelib/corelib.pro" "TARGET = QtCore\n")
    if(version)
        file(WRITE "${tree}/.qmake.conf" "MODULE_VERSION = ${version}\n")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cJf "${WORK_DIR}/${name}.tar.xz" "${name}"
        WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "could not pack ${name}")
    endif()
endfunction()
make_archive(qtbase-everywhere-src-5.15.8 5.15.8)
make_archive(not-a-qtbase "")

foreach(case
        "${WORK_DIR}/missing.tar.xz|no Qt source archive at ${WORK_DIR}/missing.tar.xz"
        "${WORK_DIR}/qtbase-everywhere-src-5.15.8.tar.xz|is not a qtbase 5.6 source archive \\(found Qt version '5.15.8'\\)"
        "${WORK_DIR}/not-a-qtbase.tar.xz|is not a qtbase 5.6 source archive \\(found Qt version 'none'\\)")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 archive)
    list(GET case 1 expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "TARN_CACHE_DIR=${WORK_DIR}/cache"
            bash "${SCRIPT}" linux "${archive}"
        RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE out)
    if(status EQUAL 0 OR NOT errors MATCHES "${expected}")
        message(FATAL_ERROR "${archive}: exit ${status}, expected /${expected}/ in:\n${errors}${out}")
    endif()
    if(EXISTS "${WORK_DIR}/cache")
        message(FATAL_ERROR "${archive}: the cache was touched")
    endif()
endforeach()
