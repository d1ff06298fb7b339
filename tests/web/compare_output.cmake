# cmake -DCOMMAND="prog|arg|..." -DEXPECTED=file -DACTUAL=file [-DUPDATE=1] -P compare_output.cmake
# Runs the command and fails unless its standard output equals EXPECTED byte
# for byte (what it printed instead goes to ACTUAL); with UPDATE, EXPECTED is
# written instead.
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${command} failed (${rc}):\n${err}")
endif()
if(UPDATE)
  file(WRITE ${EXPECTED} "${out}")
  return()
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  file(WRITE ${ACTUAL} "${out}")
  message(FATAL_ERROR "the output differs from ${EXPECTED}; it is in ${ACTUAL}\n${err}")
endif()
