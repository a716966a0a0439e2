add_fuzz_target(audio SOURCES audio_fuzz.cpp LIBS orvanta_audio orvanta_error)
