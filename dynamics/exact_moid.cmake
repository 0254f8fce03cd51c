# The exact MOID (exact_moid.cpp, in the dynamics library): its unit tests, and its comparison
# with the independent reference MOID on 20,000 orbits per planet (ellipses for every planet,
# any conic for the Earth and Jupiter) and on 20,000 pairs of eccentric orbits, labelled slow
# (several minutes; run them alone with: ctest -L slow -R Reference). Included from
# dynamics/CMakeLists.txt.
if(ORBSIEVE_TEST)
  foreach(name exact_moid_test exact_moid_conic_test exact_moid_pair_test exact_moid_between_test)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE dynamics testing_moid GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    orbsieve_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-*Reference.*")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "*Reference.*"
                         PROPERTIES LABELS slow)
  endforeach()
endif()
