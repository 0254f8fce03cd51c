# Speed of the fixed-width field codec on catalogue records: fixed_bench [catalogue]
add_executable(fixed_bench ${CMAKE_CURRENT_LIST_DIR}/fixed_bench.cpp)
target_link_libraries(fixed_bench PRIVATE catalogue)
orbsieve_warnings(fixed_bench)

# The record reader on a real file beside a plain buffered read: catalogue_read_bench FILE
add_executable(catalogue_read_bench ${CMAKE_CURRENT_LIST_DIR}/catalogue_read_bench.cpp)
target_link_libraries(catalogue_read_bench PRIVATE catalogue)
orbsieve_warnings(catalogue_read_bench)
