# solar_system_bench: cost of the integrated solar system behind the epoch MOID model (Google
# Benchmark). Included from bench/ when ORBSIEVE_BENCH is on.
find_package(benchmark REQUIRED)
add_executable(solar_system_bench ${CMAKE_CURRENT_LIST_DIR}/solar_system_bench.cpp)
target_link_libraries(solar_system_bench PRIVATE dynamics benchmark::benchmark)
orbsieve_warnings(solar_system_bench)
