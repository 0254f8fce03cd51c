# epoch_moid: exact MOIDs with the planet's orbit at each object's epoch (and with the fixed
# table) against JPL's published MOIDs of tests/data/published_moid. A measurement, built only
# on demand: cmake --build --preset release --target epoch_moid && build/release/epoch_moid
add_executable(epoch_moid EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/epoch_moid.cpp)
target_link_libraries(epoch_moid PRIVATE dynamics catalogue testing_moid)
target_compile_definitions(epoch_moid PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(epoch_moid)
