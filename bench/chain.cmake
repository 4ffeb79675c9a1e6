# bench_chain runs the launcher's own schedules: it needs the launcher's
# init-file recipes besides the core library.
add_executable(bench_chain ${CMAKE_CURRENT_SOURCE_DIR}/chain.cpp)
target_link_libraries(bench_chain PRIVATE quorv_core dravel_parts)
target_compile_definitions(bench_chain PRIVATE QUORV_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data/")
