# The include check: reads every #include under src/, server/, tests/, tools/
# and bench/ and fails when a file includes something its layer may never
# include. docs/architecture.md draws the layers; this file is where they are
# enforced, so the two change together.
#
#   cmake -DROOT=<repository> [-DUI_FOLDERS=game/a;game/b] -P check_includes.cmake
#
# Tests mirror src (tests/game/model is tier 0 like src/game/model); tests/support
# holds helpers every test may use and sits with the engine core, except
# tests/support/screens (the screen kit), which sits with the presentation.
# A quoted include that resolves to no file fails too: a check that cannot see
# where an include goes cannot vouch for it. An angle-bracket include that
# resolves to a header of ours is held to the same rules as the quoted form;
# one that resolves to none is a library's.
#
# Types keep to the layers as includes do: a forward declaration (or a friend
# class) at namespace scope of a type whose every definition sits in a header
# the declaring file may never include is reported like that include. Only
# unindented declarations count, so a class's own nested ones never match a
# namespace type of the same name elsewhere.

cmake_minimum_required(VERSION 3.25)

# Game folders by tier. A folder under src/game that is in none of these lists
# (nor in UI_FOLDERS) fails the check until someone gives it a layer.
set(KELVARI_TIER0_FOLDERS game/records game/model game/database game/services)
set(KELVARI_TIER1_FOLDERS game/battle game/shop game/run game/rounds game/storage game/profile)
set(KELVARI_TIER2_FOLDERS game/scripts)
# The client's cloud code (sign-in, the cloud provider, the opponent bundles):
# over the rules and scripts, under the presentation, and a library of its own
# that the server never links, so nothing the server builds may include it.
set(KELVARI_CLOUD_FOLDERS game/online)
# The build's own list (KELVARI_UI_FOLDERS) is passed in; this is its fallback.
set(KELVARI_DEFAULT_UI_FOLDERS game/presentation)

# What each layer may never include. Layers: core, engine, tier0, tier1, tier2,
# cloud, game_ui, server, server_tests (tests/server and tests/backend, which
# drive the client's cloud code against the server), top (app, tools, bench:
# they may include anything), plus the libraries sdl, gl, audio_lib, font_lib
# and the catch-all "outside core".
set(_ki_never_tier0 engine game_ui sdl gl audio_lib font_lib tier1 tier2 cloud server)
set(_ki_never_tier1 engine game_ui sdl gl audio_lib font_lib tier2 cloud server)
set(_ki_never_tier2 engine game_ui sdl gl audio_lib font_lib cloud server)
set(_ki_never_cloud engine game_ui sdl gl audio_lib font_lib server)
set(_ki_never_core engine tier0 tier1 tier2 cloud game_ui server top sdl gl audio_lib font_lib)
set(_ki_never_engine tier0 tier1 tier2 cloud game_ui server top)
set(_ki_never_server engine game_ui sdl gl audio_lib font_lib cloud top)
set(_ki_never_server_tests engine game_ui sdl gl audio_lib font_lib top)
set(_ki_never_game_ui server top)
set(_ki_never_top "")

# Within a tier the folders of src stand in an order: "A>B" means A stands over
# B, so no source in B may include A. Tests are left out: a test of the model
# may well build its creatures from a content database.
set(_ki_folder_order
  game/model>game/records game/services>game/records game/database>game/records
  game/services>game/model game/database>game/model
  game/battle>game/run game/shop>game/run game/profile>game/run game/rounds>game/run
  game/rounds>game/battle game/rounds>game/shop game/rounds>game/profile)

# Sets <out> to "<upper> stands over <lower>" when <from_rel> may not reach
# <to_rel> by the folder order of their tier, else to "".
function(_ki_folder_order_breach from_rel to_rel out)
  set(${out} "" PARENT_SCOPE)
  if(NOT from_rel MATCHES "^src/(game/[^/]+)/")
    return()
  endif()
  set(from_folder ${CMAKE_MATCH_1})
  if(NOT to_rel MATCHES "^(src|tests)/(game/[^/]+)/")
    return()
  endif()
  set(to_folder ${CMAKE_MATCH_2})
  if("${to_folder}>${from_folder}" IN_LIST _ki_folder_order)
    set(${out} "${to_folder} stands over ${from_folder}" PARENT_SCOPE)
  endif()
endfunction()

# Sets <out> to why a file of layer <from> at <from_rel> may not reach the
# file <to_rel> (its layer or the folder order), or to "" when it may.
function(_ki_breach from from_rel to_rel ui_folders out)
  _ki_layer_of("${to_rel}" "${ui_folders}" to)
  if(NOT to)
    set(to top)
  endif()
  if(to IN_LIST _ki_never_${from})
    set(${out} "${from} may never include ${to}" PARENT_SCOPE)
    return()
  endif()
  _ki_folder_order_breach("${from_rel}" "${to_rel}" order)
  set(${out} "${order}" PARENT_SCOPE)
endfunction()

# Sets <out> to the layer of a repository-relative path ("" when unknown).
function(_ki_layer_of rel ui_folders out)
  set(layer "")
  if(rel MATCHES "^tests/support/screens/")
    # The screen kit drives the interface services: it sits with the presentation.
    set(layer game_ui)
  elseif(rel MATCHES "^(src|tests)/engine/core/" OR rel MATCHES "^tests/support/")
    set(layer core)
  elseif(rel MATCHES "^(src|tests)/engine/")
    set(layer engine)
  elseif(rel MATCHES "^(src|tests)/(game/[^/]+)/")
    set(folder ${CMAKE_MATCH_2})
    if(rel MATCHES "_view\\.(cpp|h)$")
      set(layer game_ui)
    else()
      foreach(ui IN LISTS ui_folders)
        if(rel MATCHES "^(src|tests)/${ui}/")
          set(layer game_ui)
        endif()
      endforeach()
    endif()
    if(NOT layer)
      if(folder IN_LIST KELVARI_TIER0_FOLDERS)
        set(layer tier0)
      elseif(folder IN_LIST KELVARI_TIER1_FOLDERS)
        set(layer tier1)
      elseif(folder IN_LIST KELVARI_TIER2_FOLDERS)
        set(layer tier2)
      elseif(folder IN_LIST KELVARI_CLOUD_FOLDERS)
        set(layer cloud)
      endif()
    endif()
  elseif(rel MATCHES "^(tests/server|tests/backend)/")
    set(layer server_tests)
  elseif(rel MATCHES "^server/")
    set(layer server)
  elseif(rel MATCHES "^(src/app|tools|bench)/")
    set(layer top)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Sets <out> to the library kind of an angle-bracket include ("" for others).
function(_ki_library_of name out)
  set(kind "")
  if(name MATCHES "^(SDL2/|SDL[^/]*\\.h$)")
    set(kind sdl)
    if(name MATCHES "SDL_mixer")
      set(kind audio_lib)
    endif()
  elseif(name MATCHES "^(epoxy/|GL/|GLES[0-9]*/|EGL/)")
    set(kind gl)
  elseif(name MATCHES "^(vorbis/|ogg/|AL/|opus)")
    set(kind audio_lib)
  elseif(name MATCHES "^(ft2build\\.h$|freetype/|hb\\.h$|hb-|harfbuzz/|linebreak\\.h$|unibreak)")
    set(kind font_lib)
  endif()
  set(${out} "${kind}" PARENT_SCOPE)
endfunction()

# Notes the namespace-scope class definitions of a header and the forward
# declarations of any file, read from _ki_scan (the file's text after a
# newline, semicolons as "@"). Definitions go to _ki_defs_<name> (the
# headers), declarations to _ki_declared ("<rel>|<layer>|<name>|<line>"), both
# in the calling function's scope. A macro, so that those lists grow there.
macro(_ki_collect_types rel layer)
  if(rel MATCHES "\\.(h|hpp|inl)$")
    string(REGEX MATCHALL "\n(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(final[ \t]*)?(:[^:]|{)"
      _ki_found "${_ki_scan}")
    foreach(_ki_def IN LISTS _ki_found)
      string(REGEX REPLACE "^\n(class|struct)[ \t]+([A-Za-z0-9_]+).*" "\\2" _ki_def_name "${_ki_def}")
      list(APPEND _ki_defs_${_ki_def_name} "${rel}")
    endforeach()
  endif()
  string(REGEX MATCHALL
    "\n((template[ \t]*<[^>\n]*>[ \t]*)?|[ \t]+friend[ \t]+)(class|struct)[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*@"
    _ki_found "${_ki_scan}")
  foreach(_ki_decl IN LISTS _ki_found)
    string(REGEX REPLACE ".*(class|struct)[ \t]+([A-Za-z0-9_]+)[ \t]*@$" "\\2" _ki_decl_name "${_ki_decl}")
    string(FIND "${_ki_scan}" "${_ki_decl}" _ki_at)
    string(SUBSTRING "${_ki_scan}" 0 ${_ki_at} _ki_before)
    string(REGEX MATCHALL "\n" _ki_newlines "${_ki_before}")
    list(LENGTH _ki_newlines _ki_line)
    math(EXPR _ki_line "${_ki_line} + 1")
    list(APPEND _ki_declared "${rel}|${layer}|${_ki_decl_name}|${_ki_line}")
  endforeach()
endmacro()

# Appends a problem to <problems_var> for every noted forward declaration of a
# type that its file's layer may never name: every header defining the type
# (other than the file itself) is out of its reach.
function(_ki_check_declarations ui_folders problems_var)
  set(found ${${problems_var}})
  foreach(entry IN LISTS _ki_declared)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 rel)
    list(GET parts 1 from)
    list(GET parts 2 name)
    list(GET parts 3 line)
    set(defs ${_ki_defs_${name}})
    list(REMOVE_ITEM defs "${rel}")
    list(REMOVE_DUPLICATES defs)
    if(NOT defs)
      continue()
    endif()
    set(reasons "")
    foreach(def IN LISTS defs)
      _ki_breach("${from}" "${rel}" "${def}" "${ui_folders}" why)
      if(NOT why)
        set(reasons "")
        break()
      endif()
      list(APPEND reasons "${def}: ${why}")
    endforeach()
    if(reasons)
      list(GET reasons 0 first)
      string(REGEX REPLACE "^([^:]+): (.*)$" "\\1" where "${first}")
      string(REGEX REPLACE "^([^:]+): (.*)$" "\\2" why "${first}")
      list(APPEND found "${rel}:${line}: declares ${name} of ${where} (${why})")
    endif()
  endforeach()
  set(${problems_var} "${found}" PARENT_SCOPE)
endfunction()

# Appends "<file>:<line>: <message>" entries to <out> for every broken never
# under <root>. <ui_folders> is the build's list of presentation folders.
function(kelvari_check_includes root ui_folders out)
  set(problems "")
  set(files "")
  foreach(top src server tests tools bench)
    if(IS_DIRECTORY "${root}/${top}")
      file(GLOB_RECURSE found LIST_DIRECTORIES false
        "${root}/${top}/*.h" "${root}/${top}/*.hpp" "${root}/${top}/*.cpp" "${root}/${top}/*.inl"
        "${root}/${top}/*.cpp.in")
      list(APPEND files ${found})
    endif()
  endforeach()
  list(SORT files)
  # Unassigned game folders are reported once each, not once per file.
  set(unassigned "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${root}" "${file}")
    _ki_layer_of("${rel}" "${ui_folders}" from)
    if(NOT from)
      if(rel MATCHES "^(src|tests)/(game/[^/]+)/")
        set(folder "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
        if(NOT folder IN_LIST unassigned)
          list(APPEND unassigned ${folder})
          list(APPEND problems "${rel}: ${folder} is in no layer (add it to a tier list in tools/layers/check_includes.cmake)")
        endif()
      endif()
      continue()
    endif()
    get_filename_component(dir "${file}" DIRECTORY)
    file(READ "${file}" content)
    # Semicolons and brackets would split or join list entries: they become
    # characters no name or include line holds.
    string(REGEX REPLACE "[][;]" "@" content "${content}")
    set(_ki_scan "\n${content}")
    _ki_collect_types("${rel}" "${from}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(quote "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      set(to "")
      set(shown "${name}")
      # The quoted form looks beside the file first; both then search the
      # build's include folders.
      set(bases "${root}/src" "${root}/tests" "${root}" "${root}/tools")
      if(quote STREQUAL "\"")
        list(PREPEND bases "${dir}")
      endif()
      set(target "")
      foreach(base IN LISTS bases)
        if(EXISTS "${base}/${name}" AND NOT IS_DIRECTORY "${base}/${name}")
          get_filename_component(target "${base}/${name}" ABSOLUTE)
          break()
        endif()
      endforeach()
      if(NOT target)
        if(quote STREQUAL "<")
          _ki_library_of("${name}" to)
          if(to AND to IN_LIST _ki_never_${from})
            list(APPEND problems "${rel}:${number}: includes ${shown} (${from} may never include ${to})")
          endif()
        else()
          list(APPEND problems "${rel}:${number}: \"${name}\" resolves to no file")
        endif()
        continue()
      endif()
      file(RELATIVE_PATH shown "${root}" "${target}")
      _ki_breach("${from}" "${rel}" "${shown}" "${ui_folders}" why)
      if(why)
        list(APPEND problems "${rel}:${number}: includes ${shown} (${why})")
      endif()
    endforeach()
  endforeach()
  _ki_check_declarations("${ui_folders}" problems)
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT ROOT)
    message(FATAL_ERROR "usage: cmake -DROOT=<repository> [-DUI_FOLDERS=...] -P check_includes.cmake")
  endif()
  if(NOT DEFINED UI_FOLDERS)
    set(UI_FOLDERS ${KELVARI_DEFAULT_UI_FOLDERS})
  endif()
  kelvari_check_includes("${ROOT}" "${UI_FOLDERS}" problems)
  list(LENGTH problems count)
  if(count GREATER 0)
    foreach(p IN LISTS problems)
      message("${p}")
    endforeach()
    message(FATAL_ERROR "include check: ${count} broken layer rule(s)")
  endif()
  message("include check: every include keeps to its layer")
endif()
