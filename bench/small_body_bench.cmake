# small_body_bench: cost of the integrated motion of one object (propagate_small_body) and of
# the planet table it reads (Google Benchmark). Included from bench/ when ORBSIEVE_BENCH is on.
find_package(benchmark REQUIRED)
add_executable(small_body_bench ${CMAKE_CURRENT_LIST_DIR}/small_body_bench.cpp)
target_link_libraries(small_body_bench PRIVATE dynamics testing_small_body benchmark::benchmark)
target_compile_definitions(small_body_bench PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(small_body_bench)
