# The reader check: every answer a server sends the client is read through the
# one bounded reader (src/game/online/server_body.*), and no product code runs
# the JSON library's own parse, which has no limits, on any text.
#
#   cmake -DROOT=<repository> -P check_server_bodies.cmake
#   cmake -DSELF_TEST=<scratch folder> -P check_server_bodies.cmake
#
# The self-test plants one fault of each kind in a scratch tree and expects
# each to be caught, and a clean tree to pass.

cmake_minimum_required(VERSION 3.25)

# Appends "<file>:<line>: <message>" to <out> for each fault under <root>.
function(kelvari_check_server_bodies root out)
  set(problems "")
  file(GLOB_RECURSE product LIST_DIRECTORIES false "${root}/src/*.h" "${root}/src/*.cpp" "${root}/server/*.h"
    "${root}/server/*.cpp")
  list(SORT product)
  foreach(file IN LISTS product)
    file(RELATIVE_PATH rel "${root}" "${file}")
    set(cloud OFF)
    if(rel MATCHES "^src/game/online/" AND NOT rel MATCHES "^src/game/online/server_body\\.(h|cpp)$")
      set(cloud ON)
    endif()
    file(READ "${file}" content)
    string(REGEX REPLACE "[][;]" "_" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      if(line MATCHES "(Dict|json|Json)::parse\\(")
        list(APPEND problems "${rel}:${number}: the JSON library's own parse has no limits: use read_json_bounded")
      elseif(cloud AND line MATCHES "(parse_json|read_json_bounded)\\([^_]*body")
        list(APPEND problems "${rel}:${number}: a server's answer is read through read_server_body")
      endif()
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  set(tree "${SELF_TEST}/tree")
  file(REMOVE_RECURSE "${SELF_TEST}")
  file(WRITE "${tree}/src/game/online/fine.cpp"
    "// Dict::parse( in a comment\nbool a = read_server_body(answer.body, out);\nbool b = parse_json(*text, saved);\n")
  file(WRITE "${tree}/src/game/online/server_body.cpp" "bool c = read_json_bounded(text_body, out, limits);\n")
  file(WRITE "${tree}/src/game/online/bad_answer.cpp" "bool d = parse_json(answer.body, out);\n")
  file(WRITE "${tree}/src/game/online/bad_bounded.cpp" "bool e = read_json_bounded(reply.body, out, limits);\n")
  file(WRITE "${tree}/src/engine/core/bad_library.cpp" "Dict f = Dict::parse(text, nullptr, false);\n")
  file(WRITE "${tree}/server/bad_library.cpp" "auto g = nlohmann::json::parse(text);\n")
  kelvari_check_server_bodies("${tree}" problems)
  set(failures "")
  foreach(planted src/game/online/bad_answer.cpp src/game/online/bad_bounded.cpp src/engine/core/bad_library.cpp
                  server/bad_library.cpp)
    list(FILTER problems EXCLUDE REGEX "^${planted}:1: ")
  endforeach()
  list(LENGTH problems left)
  kelvari_check_server_bodies("${tree}" again)
  list(LENGTH again all)
  if(NOT all EQUAL 4 OR NOT left EQUAL 0)
    message(FATAL_ERROR "reader check self-test: expected the 4 planted faults alone, got: ${again}")
  endif()
  message("reader check self-test: every planted fault was caught, nothing else")
  return()
endif()

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<repository> -P check_server_bodies.cmake")
endif()
kelvari_check_server_bodies("${ROOT}" problems)
list(LENGTH problems count)
if(count GREATER 0)
  foreach(p IN LISTS problems)
    message("${p}")
  endforeach()
  message(FATAL_ERROR "reader check: ${count} fault(s)")
endif()
message("reader check: every server answer goes through the bounded reader")
