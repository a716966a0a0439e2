add_executable(conf_bench ${CMAKE_CURRENT_LIST_DIR}/conf_bench.cpp)
target_link_libraries(conf_bench PRIVATE
  orvanta_conf orvanta_voice orvanta_error orvanta_sapi orvanta_bootstrap
  $<TARGET_NAME_IF_EXISTS:orvanta_net> $<TARGET_NAME_IF_EXISTS:orvanta_native>
  $<TARGET_NAME_IF_EXISTS:orvanta_text> $<TARGET_NAME_IF_EXISTS:orvanta_audio>
  $<TARGET_NAME_IF_EXISTS:orvanta_synth>
  benchmark::benchmark)
