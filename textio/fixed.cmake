# The fixed-width field codec: the layout notation and its parser (a header),
# the field-by-field decoder and the encoder; the one-pass decoder is a header
# that the owner of a layout instantiates.
orbsieve_library(textio_fixed_codec
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixed_decode.cpp ${CMAKE_CURRENT_LIST_DIR}/fixed_encode.cpp)

orbsieve_unit_test(record_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_layout_test.cpp DEPS textio_fixed_codec testing_fixed)
orbsieve_unit_test(fixed_decode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixed_decode_test.cpp DEPS textio_fixed_codec testing_fixed)
orbsieve_unit_test(fixed_encode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixed_encode_test.cpp DEPS textio_fixed_codec testing_fixed)

# Under the fuzzers the codec reports its coverage to them.
if(ORBSIEVE_FUZZ)
  target_compile_options(textio_fixed_codec PRIVATE -fsanitize=fuzzer-no-link)
endif()
