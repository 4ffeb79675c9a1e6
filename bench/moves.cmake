# bench_moves times the moves of the launcher's own schedules: it needs the
# launcher's init-file recipes besides the core library.
add_executable(bench_moves ${CMAKE_CURRENT_SOURCE_DIR}/moves.cpp)
target_link_libraries(bench_moves PRIVATE quorv_core dravel_parts)
target_compile_definitions(bench_moves PRIVATE QUORV_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/")
