# Self-test of the include check: builds a small fixture tree in WORK_DIR with
# one allowed include (and declaration) of every kind and one planted bad
# include or declaration per rule, then checks that exactly the planted ones
# are reported, and that the script run as CTest runs it fails on a tree with
# one bad include.
#
#   cmake -DWORK_DIR=<scratch folder> -P check_includes_test.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

if(NOT WORK_DIR)
  message(FATAL_ERROR "usage: cmake -DWORK_DIR=<scratch folder> -P check_includes_test.cmake")
endif()
set(tree "${WORK_DIR}/tree")
file(REMOVE_RECURSE "${WORK_DIR}")

# Headers everything below includes.
set(targets
  src/engine/core/log.h src/engine/scene/node.h src/engine/render/window.h src/engine/audio/mixer.h
  src/game/model/stat.h src/game/database/records.h src/game/battle/battle.h src/game/run/run.h
  src/game/scripts/species/wolf.h src/game/online/cloud.h src/game/ui/screen.h src/game/run/shop_view.h
  server/http.h tests/support/temp_dir.h tests/game/run/run_fixture.h tools/tool.h)
foreach(t IN LISTS targets)
  file(WRITE "${tree}/${t}" "#pragma once\n")
endforeach()
# Types the declarations below name, each defined in one layer.
file(APPEND "${tree}/src/game/run/run.h" "namespace kelvari {\nclass Run final : public Base {\n};\n}\n")
file(APPEND "${tree}/src/game/battle/battle.h" "class Battle {\n  class Inner;\n};\n")
file(APPEND "${tree}/src/game/ui/screen.h" "struct Screen {};\n")
file(APPEND "${tree}/src/game/model/stat.h" "struct Stat {\n  int value;\n};\n")

# Allowed: each line is "<file>|<include>".
set(allowed
  "src/engine/core/files.cpp|\"engine/core/log.h\""
  "src/engine/core/files.cpp|<string>"
  "src/engine/scene/node.cpp|\"engine/core/log.h\""
  "src/engine/ui/button.cpp|\"engine/scene/node.h\""
  "src/engine/ui/button.cpp|<SDL.h>"
  "src/game/model/stat.cpp|\"stat.h\""
  "src/game/database/records.cpp|\"game/model/stat.h\""
  "src/game/battle/battle.cpp|\"game/run/run.h\""
  "src/game/run/run.cpp|\"game/model/stat.h\""
  "src/game/scripts/species/wolf.cpp|\"game/battle/battle.h\""
  "src/game/ui/screen.cpp|\"engine/render/window.h\""
  "src/game/ui/screen.cpp|\"game/scripts/species/wolf.h\""
  "src/game/run/shop_view.cpp|\"engine/scene/node.h\""
  "src/game/run/shop_view.cpp|<SDL.h>"
  "server/http.cpp|\"engine/core/log.h\""
  "server/http.cpp|\"game/model/stat.h\""
  "src/game/online/cloud.cpp|\"game/scripts/species/wolf.h\""
  "src/game/ui/screen.cpp|\"game/online/cloud.h\""
  "tests/server/test_upload.cpp|\"game/online/cloud.h\""
  "tests/engine/core/test_files.cpp|\"support/temp_dir.h\""
  "tests/game/run/test_run.cpp|\"run_fixture.h\""
  "tests/game/model/test_stat.cpp|<gtest/gtest.h>"
  "tools/main.cpp|\"engine/render/window.h\""
  "tools/main.cpp|\"tool.h\""
  "bench/bench_run.cpp|\"game/run/run.h\""
  "src/game/battle/battle_angle.cpp|<game/run/run.h>"
  "src/game/scripts/species/wolf_angle.cpp|<game/battle/battle.h>")

# Planted: "<file>|<include>|<expected message>".
set(planted
  "src/game/model/bad_tier1.cpp|\"game/run/run.h\"|tier0 may never include tier1"
  "src/game/database/bad_tier2.cpp|\"game/scripts/species/wolf.h\"|tier0 may never include tier2"
  "src/game/run/bad_tier2.cpp|\"game/scripts/species/wolf.h\"|tier1 may never include tier2"
  "src/game/battle/bad_scene.h|\"engine/scene/node.h\"|tier1 may never include engine"
  "src/game/shop/bad_sdl.cpp|<SDL.h>|tier1 may never include sdl"
  "src/game/scripts/species/bad_ui.cpp|\"game/ui/screen.h\"|tier2 may never include game_ui"
  "src/game/model/bad_presentation.cpp|\"game/run/shop_view.h\"|tier0 may never include game_ui"
  "tests/game/model/test_bad_fixture.cpp|\"game/run/run_fixture.h\"|tier0 may never include tier1"
  "src/engine/core/bad_game.cpp|\"game/model/stat.h\"|core may never include tier0"
  "src/engine/core/bad_engine.cpp|\"engine/scene/node.h\"|core may never include engine"
  "src/engine/core/bad_tool.cpp|\"tool.h\"|core may never include top"
  "src/engine/render/bad_game.cpp|\"game/model/stat.h\"|engine may never include tier0"
  "server/bad_window.cpp|\"engine/render/window.h\"|server may never include engine"
  "server/bad_audio.cpp|\"engine/audio/mixer.h\"|server may never include engine"
  "server/bad_gl.cpp|<epoxy/gl.h>|server may never include gl"
  "server/bad_sdl.cpp|<SDL2/SDL.h>|server may never include sdl"
  "server/bad_vorbis.cpp|<vorbis/vorbisfile.h>|server may never include audio_lib"
  "server/bad_screen.cpp|\"game/ui/screen.h\"|server may never include game_ui"
  "server/bad_cloud.cpp|\"game/online/cloud.h\"|server may never include cloud"
  "src/game/profile/bad_cloud.cpp|\"game/online/cloud.h\"|tier1 may never include cloud"
  "src/game/scripts/bad_cloud.cpp|\"game/online/cloud.h\"|tier2 may never include cloud"
  "src/game/online/bad_screen.cpp|\"game/ui/screen.h\"|cloud may never include game_ui"
  "src/game/model/bad_database.cpp|\"game/database/records.h\"|game/database stands over game/model"
  "src/game/run/bad_battle.cpp|\"game/battle/battle.h\"|game/battle stands over game/run"
  "src/game/run/bad_missing.cpp|\"game/run/nowhere.h\"|resolves to no file"
  "src/game/nowhere/thing.cpp|\"game/model/stat.h\"|src/game/nowhere is in no layer"
  "src/game/model/bad_angle.cpp|<game/run/run.h>|tier0 may never include tier1"
  "src/game/run/bad_angle_battle.cpp|<game/battle/battle.h>|game/battle stands over game/run"
  "server/bad_angle_screen.cpp|<game/ui/screen.h>|server may never include game_ui")

# Declarations: "<file>|<text>" allowed, "<file>|<text>|<expected message>"
# planted. The text is written as it stands, after a comment line.
set(declared_allowed
  "src/game/battle/battle_fwd.h|class Run@"
  "src/game/scripts/species/wolf_fwd.h|class Battle@"
  "src/game/run/run_fwd.h|struct Stat@"
  "src/game/ui/screen_fwd.h|class Run@"
  "src/game/model/nested.h|struct Holder {\n  struct Screen@\n}@"
  "src/game/model/unknown.h|class NowhereDefined@"
  "src/game/model/inner.h|class Inner@")
set(declared_planted
  "src/game/model/bad_declares_run.h|namespace kelvari {\nclass Run@\n}|declares Run of src/game/run/run.h (tier0 may never include tier1)"
  "src/game/run/bad_declares_battle.h|class Battle@|declares Battle of src/game/battle/battle.h (game/battle stands over game/run)"
  "src/game/model/bad_friend.h|struct Pal {\n  friend class Run@\n}@|declares Run of src/game/run/run.h (tier0 may never include tier1)"
  "src/game/scripts/bad_declares_screen.cpp|struct Screen@|declares Screen of src/game/ui/screen.h (tier2 may never include game_ui)"
  "src/game/records/bad_template.h|template <class T> class Stat@|declares Stat of src/game/model/stat.h (game/model stands over game/records)")

foreach(entry IN LISTS allowed planted)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  file(APPEND "${tree}/${file}" "// fixture\n#include ${include}\n")
endforeach()
foreach(entry IN LISTS declared_allowed declared_planted)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  string(REPLACE "@" ";" text "${text}")
  file(APPEND "${tree}/${file}" "// fixture\n${text}\n")
endforeach()
list(APPEND planted ${declared_planted})

set(failures "")
kelvari_check_includes("${tree}" "game/ui" problems)
foreach(entry IN LISTS planted)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 2 expected)
  set(hits 0)
  foreach(p IN LISTS problems)
    string(FIND "${p}" "${file}" at_file)
    string(FIND "${p}" "${expected}" at_message)
    if(at_file EQUAL 0 AND at_message GREATER -1)
      math(EXPR hits "${hits} + 1")
    endif()
  endforeach()
  if(NOT hits EQUAL 1)
    list(APPEND failures "planted ${file} (${expected}) reported ${hits} time(s)")
  endif()
endforeach()
list(LENGTH planted planted_count)
list(LENGTH problems problem_count)
if(NOT problem_count EQUAL planted_count)
  list(APPEND failures "expected ${planted_count} reports, got ${problem_count}: ${problems}")
endif()
# Line numbers point at the include itself (the fixture's line 2).
foreach(p IN LISTS problems)
  if(p MATCHES "^src/game/model/bad_tier1.cpp:" AND NOT p MATCHES "^src/game/model/bad_tier1.cpp:2: ")
    list(APPEND failures "wrong line in: ${p}")
  endif()
endforeach()

# The script as CTest runs it: a clean tree passes, one bad include fails.
set(clean "${WORK_DIR}/clean")
file(WRITE "${clean}/src/game/model/stat.h" "#pragma once\n#include <vector>\n")
file(WRITE "${clean}/src/game/run/run.cpp" "// a [bracket; and semicolon\n#include \"game/model/stat.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${clean} -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
  RESULT_VARIABLE clean_result OUTPUT_QUIET ERROR_VARIABLE clean_output)
if(NOT clean_result EQUAL 0)
  list(APPEND failures "clean tree failed: ${clean_output}")
endif()
file(APPEND "${clean}/src/game/model/stat.h" "#include \"game/run/run.cpp\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${clean} -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
  RESULT_VARIABLE bad_result OUTPUT_QUIET ERROR_VARIABLE bad_output)
if(bad_result EQUAL 0 OR NOT bad_output MATCHES "src/game/model/stat.h:3: includes src/game/run/run.cpp")
  list(APPEND failures "planted include in a clean tree passed: ${bad_output}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  foreach(f IN LISTS failures)
    message("${f}")
  endforeach()
  message(FATAL_ERROR "include check self-test failed")
endif()
message("include check self-test: every planted include was caught, nothing else")
