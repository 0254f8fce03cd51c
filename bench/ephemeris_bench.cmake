# ephemeris_bench: cost of the two-body ephemeris per object, and of the observer per time
# (Google Benchmark). Included from bench/ when ORBSIEVE_BENCH is on.
find_package(benchmark REQUIRED)
add_executable(ephemeris_bench ${CMAKE_CURRENT_LIST_DIR}/ephemeris_bench.cpp)
target_link_libraries(ephemeris_bench PRIVATE dynamics catalogue benchmark::benchmark)
target_compile_definitions(ephemeris_bench PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(ephemeris_bench)
