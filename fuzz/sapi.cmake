# Bridge replies and WAV results served by a fake stream, and the engine lines
# of getEngine as the open and the bootstrap read them.
set(orvanta_sapi_fuzz_libs orvanta_sapi orvanta_bootstrap orvanta_conf orvanta_voice orvanta_error)
foreach(concern net native text audio synth)
  list(APPEND orvanta_sapi_fuzz_libs $<TARGET_NAME_IF_EXISTS:orvanta_${concern}>)
endforeach()
add_fuzz_target(sapi_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/sapi_reply_fuzz.cpp LIBS ${orvanta_sapi_fuzz_libs})
add_fuzz_target(sapi_engines SOURCES ${CMAKE_CURRENT_LIST_DIR}/sapi_engines_fuzz.cpp LIBS ${orvanta_sapi_fuzz_libs})
