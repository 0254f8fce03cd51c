# libFuzzer target for a whole run: parameter file and catalogue from the input.
add_executable(fuzz_whole_run ${CMAKE_CURRENT_LIST_DIR}/fuzz_whole_run.cpp)
target_link_libraries(fuzz_whole_run PRIVATE run)
target_compile_options(fuzz_whole_run PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_whole_run PRIVATE -fsanitize=fuzzer)
foreach(lib run reports dynamics)
  target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()
orbsieve_warnings(fuzz_whole_run)
