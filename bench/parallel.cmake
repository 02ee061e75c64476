# parallel_bench: the segment-parallel encode against its serial twin with the worker count
# limited through the codecs library's tuning API; bench/parallel.sh runs it.
add_executable(parallel_bench ${CMAKE_CURRENT_LIST_DIR}/parallel_bench.cpp)
target_link_libraries(parallel_bench PRIVATE sonafex_codecs)

# join_quality: the joins of a segment-parallel encode for given pre- and post-rolls against
# the serial encode, decoded with ffmpeg; how each codec's pre-roll was chosen. It shares the
# parallel tests' helpers and the test support, so it is built with the tests.
if(TARGET test_support)
  add_executable(join_quality ${CMAKE_CURRENT_LIST_DIR}/join_quality.cpp)
  target_include_directories(join_quality PRIVATE ${PROJECT_SOURCE_DIR}/tests/codecs)
  target_link_libraries(join_quality PRIVATE sonafex_codecs test_support)
endif()
