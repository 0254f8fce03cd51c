# libFuzzer target for the fixed-width field codec with the catalogue record
# layout (clang only). The top level already adds AddressSanitizer and
# UndefinedBehaviorSanitizer; the codec library is instrumented for coverage in
# textio/fixed.cmake, and the catalogue library, where the one-pass decoder of
# the record layout is instantiated, here.
add_executable(fuzz_fixed_fields ${CMAKE_CURRENT_LIST_DIR}/fuzz_fixed_fields.cpp)
target_link_libraries(fuzz_fixed_fields PRIVATE catalogue)
target_compile_options(fuzz_fixed_fields PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_fixed_fields PRIVATE -fsanitize=fuzzer)
target_compile_options(catalogue PRIVATE -fsanitize=fuzzer-no-link)
orbsieve_warnings(fuzz_fixed_fields)
