# moid_equality: taba_fast against taba on N orbits per planet, with mismatches, the share of
# calls handed to taba, and calls per second for each form. Included from bench/ when
# ORBSIEVE_BENCH is on; bench/run_moid_equality.sh builds and runs it.
add_executable(moid_equality ${CMAKE_CURRENT_LIST_DIR}/moid_equality.cpp)
target_link_libraries(moid_equality PRIVATE dynamics_moid_fast testing_moid)
target_compile_definitions(moid_equality PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(moid_equality)
