# Build conventions.
#
# Every folder of engine/ and game/ is one library, declared with duel_library()
# in the order of its folder's CMakeLists.txt, together with the folders it may
# use. The library takes the .cpp files below its folder except *_test.cpp (the
# folder's test program) and *_demo.cpp (demo scenes, which go to the folder
# group's demos library that only the `duel` executable and the demo tests link).
#
# Includes are repo-rooted ("game/match/network_gp.hpp"), so include paths cannot
# keep a folder from reaching a folder it may not use; a check run before each
# library is built reads the folder's files and fails on such an include.
# cmake/include_exceptions.txt lists the crossings that still exist.

set(DUEL_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
set(DUEL_INCLUDE_EXCEPTIONS ${CMAKE_CURRENT_LIST_DIR}/include_exceptions.txt)
if(DUEL_SHARED_LIBS)
  set(DUEL_LIBRARY_KIND SHARED)
else()
  set(DUEL_LIBRARY_KIND STATIC)
endif()

# The .cpp files below `dir`, without tests and demos.
function(duel_glob_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_(test|demo)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# "engine/ui" -> "engine_ui"
function(duel_target_of out folder)
  string(REPLACE "/" "_" name ${folder})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The folders `folder` may include from: itself and what it uses, transitively.
# USES "engine" stands for every engine folder.
function(duel_allowed_folders out folder)
  set(allowed ${folder})
  foreach(used ${ARGN})
    if(used STREQUAL "engine")
      get_property(engineFolders GLOBAL PROPERTY DUEL_ENGINE_FOLDERS)
      list(APPEND allowed ${engineFolders})
    else()
      get_property(declared GLOBAL PROPERTY DUEL_ALLOWED_${used} SET)
      if(NOT declared)
        message(FATAL_ERROR "${folder} uses ${used}, which is not declared before it")
      endif()
      get_property(usedAllowed GLOBAL PROPERTY DUEL_ALLOWED_${used})
      list(APPEND allowed ${usedAllowed})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# duel_library(<folder> [USES <folder>...|engine] [LINKS <external targets>...])
# A folder without sources yet declares its place and builds nothing.
function(duel_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LINKS")
  duel_target_of(target ${folder})
  duel_allowed_folders(allowed ${folder} ${arg_USES})
  set_property(GLOBAL PROPERTY DUEL_ALLOWED_${folder} ${allowed})
  if(folder MATCHES "^engine/")
    set_property(GLOBAL APPEND PROPERTY DUEL_ENGINE_FOLDERS ${folder})
  endif()

  # What a user of this folder links: its library, or while it has none, what it uses.
  set(uses "")
  foreach(used ${arg_USES})
    if(used STREQUAL "engine")
      list(APPEND uses engine)
    else()
      get_property(usedLinks GLOBAL PROPERTY DUEL_LINKS_${used})
      list(APPEND uses ${usedLinks})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES uses)

  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.hpp ${dir}/*.h ${dir}/*.def ${dir}/*.inc)
  if(NOT files)
    set_property(GLOBAL PROPERTY DUEL_LINKS_${folder} ${uses} ${arg_LINKS})
    return()
  endif()
  set_property(GLOBAL PROPERTY DUEL_LINKS_${folder} ${target})
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_(test|demo)\\.cpp$")
  if(sources)
    add_library(${target} ${DUEL_LIBRARY_KIND} ${sources})
    target_link_libraries(${target} PUBLIC ${uses} ${arg_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${uses} ${arg_LINKS})
  endif()
  string(REGEX MATCH "^[a-z]+" group ${folder})
  set_property(GLOBAL APPEND PROPERTY DUEL_${group}_LIBRARIES ${target})
  set_property(GLOBAL PROPERTY DUEL_FOLDER_${target} ${folder})
  duel_check_includes(${target} ${folder} "${allowed}" "${files}")
endfunction()

function(duel_check_includes target folder allowed files)
  set(listFile ${CMAKE_BINARY_DIR}/include_check/${target}.files)
  set(stamp ${CMAKE_BINARY_DIR}/include_check/${target}.stamp)
  string(REPLACE ";" "\n" lines "${files}")
  file(CONFIGURE OUTPUT ${listFile} CONTENT "${lines}\n" @ONLY)
  string(REPLACE ";" "," allowedArg "${allowed}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder} -DALLOWED=${allowedArg} -DFILES=${listFile}
      -DEXCEPTIONS=${DUEL_INCLUDE_EXCEPTIONS} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DSTAMP=${stamp} -P ${DUEL_INCLUDE_CHECK}
    DEPENDS ${files} ${listFile} ${DUEL_INCLUDE_CHECK} ${DUEL_INCLUDE_EXCEPTIONS}
    COMMENT "Checking the includes of ${folder}"
    VERBATIM)
  add_custom_target(${target}_includes ALL DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()

# The demo scenes of one folder group (engine or game) as one library.
function(duel_demos_library group)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${group}/*_demo.cpp)
  add_library(${group}_demos ${DUEL_LIBRARY_KIND} ${sources})
  target_link_libraries(${group}_demos PUBLIC ${ARGN})
endfunction()

# Links every game library (and, with DEMOS, the demo scenes) into `target` whole:
# scenes and templates register themselves from static initialisers, which the
# linker would otherwise drop from a static archive as unreferenced (a shared
# library runs all of its initialisers when loaded).
function(duel_link_game target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DEMOS" "" "")
  get_property(libraries GLOBAL PROPERTY DUEL_game_LIBRARIES)
  target_link_libraries(${target} PRIVATE game)
  if(arg_DEMOS)
    target_link_libraries(${target} PRIVATE engine_demos game_demos)
    list(APPEND libraries engine_demos game_demos)
  endif()
  if(DUEL_SHARED_LIBS)
    # Keep libraries nobody references by symbol, whatever the toolchain's default.
    target_link_options(${target} PRIVATE -Wl,--no-as-needed)
    target_link_libraries(${target} PRIVATE ${libraries})
    return()
  endif()
  foreach(library ${libraries})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${library} WHOLE_ARCHIVE)
  endforeach()
endfunction()

# One test program per library folder holding *_test.cpp files, linking `libs`;
# a program holding a *_demo_test.cpp also links the demos.
function(duel_folder_tests group)
  get_property(libraries GLOBAL PROPERTY DUEL_${group}_LIBRARIES)
  foreach(target ${libraries})
    get_property(folder GLOBAL PROPERTY DUEL_FOLDER_${target})
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
    if(NOT tests)
      continue()
    endif()
    set(program ${target}_tests)
    add_executable(${program} ${tests})
    target_link_libraries(${program} PRIVATE duel_testsupport)
    set(demoTests ${tests})
    list(FILTER demoTests INCLUDE REGEX "_demo_test\\.cpp$")
    if(group STREQUAL "game")
      # A folder's tests build fighters and scenes from templates that other
      # folders register, so they take the whole game.
      if(demoTests)
        duel_link_game(${program} DEMOS)
      else()
        duel_link_game(${program})
      endif()
    else()
      target_link_libraries(${program} PRIVATE ${target})
      if(demoTests)
        target_link_libraries(${program} PRIVATE engine_demos)
      endif()
    endif()
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "DUEL_ASSETS=${DUEL_ASSETS_DIR}")
  endforeach()
endfunction()

macro(duel_add_tool_dirs)
  file(GLOB tool_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(tool ${tool_dirs})
    if(EXISTS ${tool}/CMakeLists.txt)
      add_subdirectory(${tool})
    endif()
  endforeach()
endmacro()
