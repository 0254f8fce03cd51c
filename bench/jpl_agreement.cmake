# jpl_agreement: the integrated model against JPL's and the MPC's orbits of the same objects at
# different epochs (a measurement for the notes, not a timed test). Included from bench/ when
# ORBSIEVE_BENCH is on.
add_executable(jpl_agreement ${CMAKE_CURRENT_LIST_DIR}/jpl_agreement.cpp)
target_link_libraries(jpl_agreement PRIVATE dynamics testing_small_body)
target_compile_definitions(jpl_agreement PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(jpl_agreement)
