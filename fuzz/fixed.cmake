# libFuzzer target for the fixed-width field codec (clang only). The top level
# already adds AddressSanitizer and UndefinedBehaviorSanitizer; the codec
# library itself is instrumented for coverage in textio/fixed.cmake.
add_executable(fuzz_fixed_fields ${CMAKE_CURRENT_LIST_DIR}/fuzz_fixed_fields.cpp)
target_link_libraries(fuzz_fixed_fields PRIVATE textio_fixed_codec)
target_compile_options(fuzz_fixed_fields PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_fixed_fields PRIVATE -fsanitize=fuzzer)
orbsieve_warnings(fuzz_fixed_fields)
