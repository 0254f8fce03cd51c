# Speed of the fixed-width field codec: fixed_bench [catalogue]
add_executable(fixed_bench ${CMAKE_CURRENT_LIST_DIR}/fixed_bench.cpp)
target_link_libraries(fixed_bench PRIVATE textio_fixed_codec)
orbsieve_warnings(fixed_bench)
