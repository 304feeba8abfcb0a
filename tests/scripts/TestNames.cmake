# Every test of a tree has a short name that is the same in every run and in
# every checkout: no value GoogleTest printed (a pointer, a path, a dump of
# bytes), no bare row index where a row has a name to give.
#   cmake -DCTEST=... -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P TestNames.cmake
set(longest 120)

# Listed through a tree of its own that leads into BUILD_DIR: even -N
# rewrites a tree's Testing/Temporary/LastTest.log, which the run this test
# is part of is writing.
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/CTestTestfile.cmake" "subdirs(\"${BUILD_DIR}\")\n")
execute_process(COMMAND ${CTEST} --test-dir ${WORK_DIR} -N
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N in ${BUILD_DIR} failed (${status}):\n${errors}${listing}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" lines "${listing}")
list(LENGTH lines count)
if(count EQUAL 0)
    message(FATAL_ERROR "ctest -N in ${BUILD_DIR} lists no test:\n${listing}")
endif()

set(faults "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
    string(LENGTH "${name}" length)
    set(why "")
    if(name MATCHES "0x[0-9a-fA-F]+")
        set(why "holds a pointer value")
    elseif(name MATCHES "[ \t#]")
        set(why "holds a printed value")
    elseif(name MATCHES "/[0-9]+$")
        set(why "names its row by index only")
    elseif(length GREATER longest)
        set(why "is ${length} characters long, more than ${longest}")
    else()
        string(FIND "${name}" "${SOURCE_DIR}" in_source)
        string(FIND "${name}" "${BUILD_DIR}" in_build)
        if(in_source GREATER -1 OR in_build GREATER -1)
            set(why "holds the checkout's path")
        endif()
    endif()
    if(why)
        string(APPEND faults "  ${name}: ${why}\n")
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "of ${count} tests, these names change between runs or say too much:\n${faults}")
endif()
message(STATUS "${count} test names, each at most ${longest} characters, none with a printed value")
