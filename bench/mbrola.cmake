# The MBROLA module's phrase calls against copying the same output bytes.
add_executable(mbrola_bench ${CMAKE_CURRENT_LIST_DIR}/mbrola_bench.cpp)
target_link_libraries(mbrola_bench PRIVATE velmira_mbrola_obj benchmark::benchmark)
