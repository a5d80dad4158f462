# Start-up of Trans430 against qelt430-sim with 255 paced records: the phases and the peak memory.
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_include_directories(bench_startup PRIVATE ${PROJECT_SOURCE_DIR}/tests/transfer ${PROJECT_SOURCE_DIR}/tests/integration)
target_link_libraries(bench_startup PRIVATE trans430_ui qelt_test_sim Qt6::Test qelt_warnings)
