# bench_draws times the history draws and drops of the launcher's schedules: it needs the
# launcher's init-file recipes besides the core library.
add_executable(bench_draws ${CMAKE_CURRENT_SOURCE_DIR}/draws.cpp)
target_link_libraries(bench_draws PRIVATE quorv_core dravel_parts)
target_compile_definitions(bench_draws PRIVATE QUORV_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/")
