# libFuzzer target for the catalogue reader on gzipped catalogues, files, units
# and the unpacking worker included.
add_executable(fuzz_compressed_catalogue ${CMAKE_CURRENT_LIST_DIR}/fuzz_compressed_catalogue.cpp)
target_link_libraries(fuzz_compressed_catalogue PRIVATE catalogue testing_fatal_io)
target_compile_options(fuzz_compressed_catalogue PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_compressed_catalogue PRIVATE -fsanitize=fuzzer)
foreach(lib textio textio_units textio_compressed catalogue)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()
orbsieve_warnings(fuzz_compressed_catalogue)
