# Arbitrary bytes as "orvanta.cfg", read and opened.
add_fuzz_target(conf
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/conf_fuzz.cpp
  LIBS orvanta_conf orvanta_voice orvanta_error orvanta_sapi orvanta_bootstrap
       $<TARGET_NAME_IF_EXISTS:orvanta_net> $<TARGET_NAME_IF_EXISTS:orvanta_native>
       $<TARGET_NAME_IF_EXISTS:orvanta_text> $<TARGET_NAME_IF_EXISTS:orvanta_audio>
       $<TARGET_NAME_IF_EXISTS:orvanta_synth>)
