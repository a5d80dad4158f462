# The window during a paced 255-record Update: the longest time without a pass of the event loop,
# and the download time with and without the event passes.
add_executable(bench_live_window ${CMAKE_CURRENT_LIST_DIR}/live_window_bench.cpp)
target_include_directories(bench_live_window PRIVATE ${PROJECT_SOURCE_DIR}/tests/transfer ${PROJECT_SOURCE_DIR}/tests/integration)
target_link_libraries(bench_live_window PRIVATE trans430_ui qelt_test_sim Qt6::Test qelt_warnings)
