# The free-form value scanner and its unit test.
orbsieve_library(textio_free_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/free_scan.cpp)
orbsieve_unit_test(free_scan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/free_scan_test.cpp
                   DEPS textio_free_scan testing_free_scan)
