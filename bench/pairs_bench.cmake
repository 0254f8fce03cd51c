# pairs_bench: the close-pair search (ClosePairSearch) against a comparison of every pair, and
# its time on samples of a catalogue. Included from bench/ when ORBSIEVE_BENCH is on.
find_package(Threads REQUIRED)
add_executable(pairs_bench ${CMAKE_CURRENT_LIST_DIR}/pairs_bench.cpp)
target_link_libraries(pairs_bench PRIVATE dynamics catalogue Threads::Threads)
orbsieve_warnings(pairs_bench)
