# The fixed-width field codec: record layouts and the line decoder and encoder.
orbsieve_library(textio_fixed_codec
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_layout.cpp ${CMAKE_CURRENT_LIST_DIR}/fixed_fields.cpp)

orbsieve_unit_test(record_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_layout_test.cpp DEPS textio_fixed_codec)
orbsieve_unit_test(fixed_fields_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixed_fields_test.cpp DEPS textio_fixed_codec catalogue)

# Under the fuzzers the codec reports its coverage to them.
if(ORBSIEVE_FUZZ)
  target_compile_options(textio_fixed_codec PRIVATE -fsanitize=fuzzer-no-link)
endif()
