orvanta_objects(sapi src/sapi.cpp)
orvanta_objects(bootstrap src/bootstrap.cpp)

# The bridge mode and the bootstrap open voices, connect, convert text and
# (through the synthesis calls) post-process audio: link whichever of those
# concerns exist.
set(orvanta_sapi_test_libs orvanta_sapi orvanta_bootstrap orvanta_conf orvanta_voice orvanta_error)
foreach(concern net native text audio synth)
  list(APPEND orvanta_sapi_test_libs $<TARGET_NAME_IF_EXISTS:orvanta_${concern}>)
endforeach()
orvanta_test(orvanta_sapi_test SOURCES tests/sapi_test.cpp LIBS ${orvanta_sapi_test_libs})
orvanta_test(orvanta_bootstrap_test SOURCES tests/bootstrap_test.cpp LIBS ${orvanta_sapi_test_libs})
