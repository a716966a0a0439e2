# The configuration file and opening a voice.
orvanta_objects(conf src/conf.cpp)
orvanta_objects(voice src/voice.cpp)

# The bootstrap and the bridge mode reach into the transports and the text
# code; whichever of those concerns exist are linked, so these tests keep
# linking as the concerns land.
set(orvanta_later_objects)
foreach(concern net native text audio synth)
  list(APPEND orvanta_later_objects $<TARGET_NAME_IF_EXISTS:orvanta_${concern}>)
endforeach()

set(orvanta_conf_test_libs
  orvanta_conf orvanta_voice orvanta_error orvanta_sapi orvanta_bootstrap ${orvanta_later_objects})
orvanta_test(orvanta_conf_test SOURCES tests/conf_test.cpp LIBS ${orvanta_conf_test_libs})
orvanta_test(orvanta_voice_test SOURCES tests/voice_test.cpp LIBS ${orvanta_conf_test_libs})
