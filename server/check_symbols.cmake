# Fails when the program BINARY defines or uses a symbol of NAMESPACE.
#
#   cmake -DBINARY=<program> -DNAMESPACE=kelvari::online:: -P check_symbols.cmake

cmake_minimum_required(VERSION 3.25)
if(NOT BINARY OR NOT NAMESPACE)
  message(FATAL_ERROR "usage: cmake -DBINARY=<program> -DNAMESPACE=<ns::> -P check_symbols.cmake")
endif()
find_program(NM nm REQUIRED)
find_program(GREP grep REQUIRED)
# A program's symbol table runs to tens of megabytes: grep reads it, not CMake.
execute_process(COMMAND ${NM} -C ${BINARY} COMMAND ${GREP} -F -e ${NAMESPACE}
  RESULTS_VARIABLE results OUTPUT_VARIABLE found ERROR_VARIABLE errors)
list(GET results 0 nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${BINARY}: ${errors}")
endif()
if(NOT found STREQUAL "")
  string(REGEX MATCHALL "[^\n]+" lines "${found}")
  list(LENGTH lines count)
  list(SUBLIST lines 0 10 first)
  list(JOIN first "\n" shown)
  message(FATAL_ERROR "${BINARY} holds ${count} symbol(s) of ${NAMESPACE}, among them:\n${shown}")
endif()
message("${BINARY}: no symbol of ${NAMESPACE}")
