# cmake -DFIRST="prog|arg|..." -DSECOND="prog|arg|..." -DLINES=regex -P compare_lines.cmake
# Runs both commands and fails unless the lines of their standard output that
# match LINES are the same, and there is at least one.
foreach(side FIRST SECOND)
  string(REPLACE "|" ";" command "${${side}}")
  execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${command} failed (${rc}):\n${err}")
  endif()
  string(REGEX MATCHALL "[^\n]*${LINES}[^\n]*" ${side}_lines "${out}")
  if(NOT ${side}_lines)
    message(FATAL_ERROR "${command} printed no line matching '${LINES}':\n${out}")
  endif()
endforeach()
if(NOT FIRST_lines STREQUAL SECOND_lines)
  message(FATAL_ERROR "the two disagree:\n  ${FIRST}: ${FIRST_lines}\n  ${SECOND}: ${SECOND_lines}")
endif()
message(STATUS "alike: ${FIRST_lines}")
