orvanta_objects(audio src/audio.cpp)
# The sample loops are written to be vectorised, which GCC does at -O3; the
# results are the same at any level (no fast-math, no contraction).
set_source_files_properties(src/audio.cpp PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
orvanta_test(orvanta_audio_test SOURCES tests/audio_test.cpp LIBS orvanta_audio orvanta_error)
