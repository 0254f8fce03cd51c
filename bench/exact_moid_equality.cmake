# exact_moid_equality: the exact MOID against the independent reference MOID and against taba
# on at least 200,000 orbits per planet. Included from bench/ when ORBSIEVE_BENCH is on;
# bench/run_exact_moid_equality.sh builds and runs it.
add_executable(exact_moid_equality ${CMAKE_CURRENT_LIST_DIR}/exact_moid_equality.cpp)
target_link_libraries(exact_moid_equality PRIVATE dynamics testing_moid)
target_compile_definitions(exact_moid_equality PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(exact_moid_equality)
