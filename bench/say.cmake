# End to end: orvanta-say into a WAV (engine already running) against espeak-ng.
if(TARGET orvanta-say AND TARGET espeak-engine)
  add_executable(say_bench ${CMAKE_CURRENT_LIST_DIR}/say_bench.cpp)
  target_link_libraries(say_bench PRIVATE benchmark::benchmark)
  target_compile_definitions(say_bench PRIVATE
    SAY_BINARY="$<TARGET_FILE:orvanta-say>"
    ENGINE_BINARY="$<TARGET_FILE:espeak-engine>"
    ENGINE_VOICE="${PROJECT_SOURCE_DIR}/peers/espeak-engine/voices/ewa")
  add_dependencies(say_bench orvanta-say espeak-engine)
endif()
