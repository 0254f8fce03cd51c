# Helpers shared by every folder's CMakeLists.

# Warnings for the project's own targets.
function(orbsieve_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wsign-conversion
                                           -Wshadow)
  if(ORBSIEVE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orbsieve_include_root(target [INTERFACE])
# Headers are included as "folder/file.h". Each folder gets an include root of its own in the
# build tree that holds just that folder (a link to it), so a target sees a folder's headers only
# when it links that folder's library: an include across the layers that the link list does not
# name fails to build instead of working through a shared root.
function(orbsieve_include_root target)
  set(scope PUBLIC)
  if(ARGN)
    set(scope ${ARGN})
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# orbsieve_library(name SOURCES ... [DEPS ...])
# A small static library of the current folder; DEPS are the libraries whose headers it includes.
function(orbsieve_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  orbsieve_include_root(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} m)
  orbsieve_warnings(${name})
endfunction()

# orbsieve_unit_test(name SOURCES ... [DEPS ...] [LABELS ...])
# One GoogleTest executable; its tests are discovered when CTest runs.
function(orbsieve_unit_test name)
  if(NOT ORBSIEVE_TEST)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  orbsieve_warnings(${name})
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
