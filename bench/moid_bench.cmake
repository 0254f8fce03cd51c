# moid_bench: speed of the MOID search and the Tisserand parameter (Google Benchmark).
# Included from bench/ when ORBSIEVE_BENCH is on.
find_package(benchmark REQUIRED)
add_executable(moid_bench ${CMAKE_CURRENT_LIST_DIR}/moid_bench.cpp)
target_link_libraries(moid_bench PRIVATE dynamics testing_moid benchmark::benchmark)
orbsieve_warnings(moid_bench)
