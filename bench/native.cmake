# Native transport against bare loopback TCP doing the same exchange.
add_executable(native_bench native_bench.cpp)
target_link_libraries(native_bench PRIVATE orvanta_native orvanta_net orvanta_error benchmark::benchmark)
