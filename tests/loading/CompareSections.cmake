# Compares one section of two built files byte for byte, as the toolchain's
# objcopy reads it: OBJCOPY, SECTION, ACTUAL, EXPECTED, WORK_DIR.
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(which ACTUAL EXPECTED)
    set(dump "${WORK_DIR}/${which}.bin")
    file(REMOVE "${dump}")
    execute_process(
        COMMAND "${OBJCOPY}" -O binary "--only-section=${SECTION}" "${${which}}" "${dump}"
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT EXISTS "${dump}")
        message(FATAL_ERROR "${OBJCOPY} could not read ${SECTION} of ${${which}}: ${errors}")
    endif()
    file(READ "${dump}" bytes_${which} HEX)
endforeach()
if(bytes_ACTUAL STREQUAL "")
    message(FATAL_ERROR "${ACTUAL} has no ${SECTION} section")
endif()
if(NOT bytes_ACTUAL STREQUAL bytes_EXPECTED)
    message(FATAL_ERROR "${SECTION} differs.\n${ACTUAL}:\n${bytes_ACTUAL}\n${EXPECTED}:\n${bytes_EXPECTED}")
endif()
string(LENGTH "${bytes_ACTUAL}" digits)
math(EXPR size "${digits} / 2")
message(STATUS "${SECTION}: the same ${size} bytes")
