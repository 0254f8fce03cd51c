# exact_moid_bits: every exact MOID against the planets to the bit, for holding two builds of the
# search to the same results. Included from bench/ when ORBSIEVE_BENCH is on.
add_executable(exact_moid_bits ${CMAKE_CURRENT_LIST_DIR}/exact_moid_bits.cpp)
target_link_libraries(exact_moid_bits PRIVATE dynamics testing_moid)
orbsieve_warnings(exact_moid_bits)
