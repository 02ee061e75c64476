# parallel_bench: the segment-parallel encode against its serial twin with the worker count
# limited through the codecs library's tuning API; bench/parallel.sh runs it.
add_executable(parallel_bench ${CMAKE_CURRENT_LIST_DIR}/parallel_bench.cpp)
target_link_libraries(parallel_bench PRIVATE sonafex_codecs)
