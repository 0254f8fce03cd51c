# libFuzzer target for the whole catalogue reader, files and units included.
add_executable(fuzz_record_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz_record_reader.cpp)
target_link_libraries(fuzz_record_reader PRIVATE catalogue testing_fatal_io)
target_compile_options(fuzz_record_reader PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_record_reader PRIVATE -fsanitize=fuzzer)
target_compile_options(textio PRIVATE -fsanitize=fuzzer-no-link)
target_compile_options(textio_units PRIVATE -fsanitize=fuzzer-no-link)
target_compile_options(catalogue PRIVATE -fsanitize=fuzzer-no-link)
orbsieve_warnings(fuzz_record_reader)
