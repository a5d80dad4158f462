# A full record download through the termios back end against qelt430-sim paced at 19200 baud.
add_executable(bench_download ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp)
target_include_directories(bench_download PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration)
target_link_libraries(bench_download PRIVATE qelt_link qelt_test_sim qelt_warnings)
target_compile_definitions(bench_download PRIVATE QELT_SIM_PATH="$<TARGET_FILE:qelt430-sim>")
add_dependencies(bench_download qelt430-sim)
set_target_properties(bench_download PROPERTIES AUTOMOC OFF)
