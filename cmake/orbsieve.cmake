# Helpers shared by every folder's CMakeLists.

# Warnings for the project's own targets.
function(orbsieve_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wsign-conversion
                                           -Wshadow)
  if(ORBSIEVE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orbsieve_library(name SOURCES ... [DEPS ...])
# A small static library whose headers are included as "folder/file.h".
function(orbsieve_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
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
