# The exact MOID (exact_moid.cpp, in the dynamics library): its unit tests, and its comparison
# with the independent reference MOID on 20,000 orbits per planet, labelled slow (several
# minutes; run it alone with: ctest -L slow -R ExactMoidReference). Included from
# dynamics/CMakeLists.txt.
if(ORBSIEVE_TEST)
  add_executable(exact_moid_test ${CMAKE_CURRENT_LIST_DIR}/exact_moid_test.cpp)
  target_link_libraries(exact_moid_test PRIVATE dynamics testing_moid GTest::gtest
                                                GTest::gtest_main)
  orbsieve_warnings(exact_moid_test)
  gtest_discover_tests(exact_moid_test DISCOVERY_MODE PRE_TEST
                       TEST_FILTER "-ExactMoidReference.*")
  gtest_discover_tests(exact_moid_test DISCOVERY_MODE PRE_TEST
                       TEST_FILTER "ExactMoidReference.*" PROPERTIES LABELS slow)
endif()
