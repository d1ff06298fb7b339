# The WebAssembly build (the `web` preset, Debian's emscripten): the engine
# core, the game's rules and the programs that run them under node and in the
# browser. It has targets of its own because the web has no OpenSSL, libsodium,
# curl, zlib or threads: each such seam of the engine core has a web
# implementation beside the native one (a file named *_web.cpp), and this
# build takes those in place of the native ones.
#
# Emscripten's ports download at build time, so none is used; the toolchain's
# libc++ lacks a few C++20 names, which a header of ours supplies.

# Exceptions are wasm's own (task cancellation throws); tail calls carry the
# tasks' symmetric transfer.
set(KELVARI_WEB_CODE_FLAGS -fwasm-exceptions -mtail-call)
# The battle simulation relies on exact IEEE double arithmetic, as natively.
add_compile_options(-ffp-contract=off -fno-fast-math ${KELVARI_WEB_CODE_FLAGS}
  "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/web/compat/kelvari_web_compat.h")
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web/compat)
add_link_options(${KELVARI_WEB_CODE_FLAGS} -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=4194304)

set(KELVARI_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wnon-virtual-dtor -Werror -Wno-error=deprecated-declarations
  -Wno-sign-conversion)

# Header-only libraries of the host's Debian packages; the toolchain searches
# its own sysroot only, so they are reached through links in the build folder.
set(KELVARI_WEB_HOST_INCLUDE ${CMAKE_BINARY_DIR}/host_include)
file(MAKE_DIRECTORY ${KELVARI_WEB_HOST_INCLUDE})
foreach(dir nlohmann)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "The web build needs /usr/include/${dir} (tools/dev.sh installs it)")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${KELVARI_WEB_HOST_INCLUDE}/${dir} SYMBOLIC)
endforeach()
add_library(kelvari_web_host_headers INTERFACE)
target_include_directories(kelvari_web_host_headers SYSTEM INTERFACE ${KELVARI_WEB_HOST_INCLUDE})

set(KELVARI_CONTENT_DIR "${CMAKE_SOURCE_DIR}/content" CACHE PATH "Packaged content folder")
set(KELVARI_UI_FOLDERS game/presentation)

# Programs for node read the host's files directly (the content folder, the
# boards); SINGLE_FILE keeps the wasm inside the script, as the toolchain's
# loader would otherwise fetch() it, which node does not serve from files.
set(KELVARI_WEB_NODE_LINK -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)

set(src ${CMAKE_SOURCE_DIR}/src)

# The engine core. Native seams with a web implementation beside them give
# way to it; the ones without one yet are named here, never dropped quietly.
file(GLOB_RECURSE engine_core_sources CONFIGURE_DEPENDS ${src}/engine/core/*.cpp)
set(native_seams "")
foreach(web_file IN LISTS engine_core_sources)
  if(web_file MATCHES "_web\\.cpp$")
    string(REGEX REPLACE "_web\\.cpp$" ".cpp" native_file ${web_file})
    list(APPEND native_seams ${native_file})
  endif()
endforeach()
list(REMOVE_ITEM engine_core_sources ${native_seams})
set(KELVARI_WEB_NOT_YET
  ${src}/engine/core/crypto/encrypted_file.cpp
  ${src}/engine/core/net/gzip.cpp
  ${src}/engine/core/net/http_client.cpp
  ${src}/engine/core/net/loopback_listener.cpp)
list(REMOVE_ITEM engine_core_sources ${KELVARI_WEB_NOT_YET})
string(REPLACE "${src}/" "" not_yet "${KELVARI_WEB_NOT_YET}")
message(STATUS "web: not built for the web yet: ${not_yet}")

add_library(engine_core STATIC ${engine_core_sources})
target_include_directories(engine_core PUBLIC ${src})
target_compile_options(engine_core PRIVATE ${KELVARI_WARNINGS})
set_source_files_properties(${src}/engine/core/files.cpp PROPERTIES
  COMPILE_DEFINITIONS KELVARI_DEFAULT_CONTENT_DIR="${KELVARI_CONTENT_DIR}")
target_link_libraries(engine_core PUBLIC kelvari_web_host_headers)

# The rules: every game folder but presentation and the client's cloud code.
file(GLOB_RECURSE rules_sources CONFIGURE_DEPENDS ${src}/game/*.cpp)
list(FILTER rules_sources EXCLUDE REGEX "/src/game/(online|presentation)/")
list(FILTER rules_sources EXCLUDE REGEX "_view\\.cpp$")
add_library(game_rules_archive STATIC ${rules_sources})
target_include_directories(game_rules_archive PUBLIC ${src})
target_compile_options(game_rules_archive PRIVATE ${KELVARI_WARNINGS})
target_link_libraries(game_rules_archive PUBLIC engine_core)
target_compile_definitions(game_rules_archive PUBLIC KELVARI_CLIENT_VERSION="${PROJECT_VERSION}")
# Behaviour classes register themselves from files nothing refers to; the
# toolchain file does not say how its linker takes a whole archive.
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
add_library(game_rules INTERFACE)
target_link_libraries(game_rules INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,game_rules_archive>")

# The battle and play commands of the tools, for node: the same command line
# and the same output as the native program.
file(GLOB balance_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/balance/*.cpp)
add_library(kelvari_balance STATIC ${balance_sources})
target_compile_options(kelvari_balance PRIVATE ${KELVARI_WARNINGS})
target_include_directories(kelvari_balance PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(kelvari_balance PUBLIC game_rules)

add_executable(kelvari_tools ${CMAKE_SOURCE_DIR}/tools/main.cpp ${CMAKE_SOURCE_DIR}/tools/cmd_battle.cpp
  ${CMAKE_SOURCE_DIR}/tools/cmd_play.cpp)
target_compile_options(kelvari_tools PRIVATE ${KELVARI_WARNINGS})
target_include_directories(kelvari_tools PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(kelvari_tools PRIVATE kelvari_balance)
target_link_options(kelvari_tools PRIVATE ${KELVARI_WEB_NODE_LINK})

# The same commands as a page for the browser: the command comes from the
# page's address, the content (and the sample boards) are packed beside it.
add_executable(kelvari_page ${CMAKE_SOURCE_DIR}/tools/main.cpp ${CMAKE_SOURCE_DIR}/tools/cmd_battle.cpp
  ${CMAKE_SOURCE_DIR}/tools/cmd_play.cpp)
set_target_properties(kelvari_page PROPERTIES SUFFIX ".html")
target_compile_options(kelvari_page PRIVATE ${KELVARI_WARNINGS})
target_include_directories(kelvari_page PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(kelvari_page PRIVATE kelvari_balance)
target_link_options(kelvari_page PRIVATE -sEXIT_RUNTIME=1 -sMINIFY_HTML=0 "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/kelvari_page.html"
  "SHELL:--preload-file ${KELVARI_CONTENT_DIR}/game@/content/game"
  "SHELL:--preload-file ${KELVARI_CONTENT_DIR}/translations@/content/translations"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/web/boards@/boards")
set_property(TARGET kelvari_page APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/kelvari_page.html)

# The battle replay page runs on the page build: its files and the creatures'
# art sit beside it, so the folder can be served as it stands.
foreach(file replay.html replay.js)
  configure_file(${CMAKE_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/${file} COPYONLY)
endforeach()
file(GLOB monster_art_sets LIST_DIRECTORIES true ${KELVARI_CONTENT_DIR}/art/monsters/*)
file(COPY ${monster_art_sets} DESTINATION ${CMAKE_BINARY_DIR}/art)
# `cmake --install build/web --prefix <folder>` writes the static page to
# <folder>/replay, which any web server (ours under /replay/) can serve.
install(FILES ${CMAKE_BINARY_DIR}/replay.html ${CMAKE_BINARY_DIR}/replay.js ${CMAKE_BINARY_DIR}/kelvari_page.js
  ${CMAKE_BINARY_DIR}/kelvari_page.wasm ${CMAKE_BINARY_DIR}/kelvari_page.data DESTINATION replay)
install(DIRECTORY ${CMAKE_BINARY_DIR}/art DESTINATION replay)

# Every source includes the JSON library: precompiled, as natively, it halves the build.
foreach(target engine_core game_rules_archive kelvari_balance kelvari_tools kelvari_page)
  target_precompile_headers(${target} PRIVATE <nlohmann/json.hpp> <string> <string_view> <vector> <memory>
    <functional> <optional> <unordered_map> <map> <algorithm>)
endforeach()

if(KELVARI_TESTS)
  enable_testing()
  find_program(KELVARI_NODE node REQUIRED)
  # GoogleTest from the sources Debian's libgtest-dev ships, built for wasm.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The native tools the web build's output is compared with (tools/dev.sh web builds them first).
  set(KELVARI_NATIVE_TOOLS "${CMAKE_SOURCE_DIR}/build/dev/tools/kelvari_tools" CACHE FILEPATH
    "The native kelvari_tools whose output the web build's must equal")
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/web ${CMAKE_BINARY_DIR}/tests/web)
endif()
