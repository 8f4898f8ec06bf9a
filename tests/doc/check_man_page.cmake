# cmake -DPAGE=<file> -P check_man_page.cmake
#
# Renders a manual page with groff's man macros and fails on any warning groff
# gives (all of them enabled). Exits with 77, which CTest counts as skipped,
# where groff is not installed (Debian: groff-base).
find_program(GROFF groff)
if(NOT GROFF)
    message("groff is not installed (Debian package groff-base): skipped")
    cmake_language(EXIT 77)
endif()
execute_process(
    COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
    RESULT_VARIABLE result
    ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE} (exit ${result}):\n${warnings}")
endif()
execute_process(
    COMMAND ${GROFF} -man -Tutf8 -P-cbou ${PAGE}
    OUTPUT_VARIABLE page)
string(FIND "${page}" "NAME" name)
string(FIND "${page}" "EXIT STATUS" exitStatus)
if(name EQUAL -1 OR exitStatus EQUAL -1)
    message(FATAL_ERROR "${PAGE} renders without its NAME or EXIT STATUS section")
endif()
