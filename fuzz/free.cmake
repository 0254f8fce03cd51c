# libFuzzer target for the free-form value scanner (clang only). The scanner
# library itself gets the coverage instrumentation the fuzzer steers by.
add_executable(fuzz_free_scan ${CMAKE_CURRENT_LIST_DIR}/fuzz_free_scan.cpp)
target_link_libraries(fuzz_free_scan PRIVATE textio_free_scan testing_free_scan)
target_compile_options(fuzz_free_scan PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_free_scan PRIVATE -fsanitize=fuzzer)
target_compile_options(textio_free_scan PRIVATE -fsanitize=fuzzer-no-link)
orbsieve_warnings(fuzz_free_scan)
