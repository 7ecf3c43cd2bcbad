# Build conventions: a library is every .cpp below its folder except *_test.cpp;
# each subfolder's *_test.cpp files form one test executable registered in CTest.

function(duel_glob_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One test executable per subfolder of `dir` holding *_test.cpp files.
function(duel_folder_tests prefix dir)
  file(GLOB subdirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
  foreach(sub ${subdirs})
    if(IS_DIRECTORY ${sub})
      file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${sub}/*_test.cpp)
      if(tests)
        get_filename_component(name ${sub} NAME)
        set(target ${prefix}_${name}_tests)
        add_executable(${target} ${tests})
        target_link_libraries(${target} PRIVATE ${ARGN} duel_testsupport)
        gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
          PROPERTIES ENVIRONMENT "DUEL_ASSETS=${DUEL_ASSETS_DIR}")
      endif()
    endif()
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
