# exact_moid_needles: the exact MOID between real comets and the planets or real near-Earth
# asteroids, in both orders and as exact_moid_between orders them. Included from bench/ when
# ORBSIEVE_BENCH is on.
add_executable(exact_moid_needles ${CMAKE_CURRENT_LIST_DIR}/exact_moid_needles.cpp)
target_link_libraries(exact_moid_needles PRIVATE dynamics testing_moid)
target_compile_definitions(exact_moid_needles PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(exact_moid_needles)
