# The fast form of the MOID search (taba_fast), equal to taba to the bit. Included from
# dynamics/CMakeLists.txt; paths are relative to this file so that it can be included from
# anywhere.
# moid_fast.cpp is built into the dynamics library (the selection uses it); this name is kept
# for the benchmarks and tests that link the fast search.
add_library(dynamics_moid_fast ALIAS dynamics)

# Unit tests, and taba_fast against taba on at least 20,000 orbits per planet.
orbsieve_unit_test(moid_fast_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/moid_fast_test.cpp
                   DEPS dynamics_moid_fast testing_moid)
