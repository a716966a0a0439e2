orvanta_objects(audio src/audio.cpp)
orvanta_test(orvanta_audio_test SOURCES tests/audio_test.cpp LIBS orvanta_audio orvanta_error)
