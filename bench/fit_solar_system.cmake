# fit_solar_system: the solar system's initial states fitted to JPL's DE430 test points, printed
# as the constants of dynamics/solar_system.cpp. A developer's tool, never linked into the
# program: build/release/fit_solar_system (about four minutes on a quiet machine).
add_executable(fit_solar_system ${CMAKE_CURRENT_LIST_DIR}/fit_solar_system.cpp)
target_link_libraries(fit_solar_system PRIVATE dynamics)
target_compile_definitions(fit_solar_system PRIVATE ORBSIEVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
orbsieve_warnings(fit_solar_system)
