orvanta_objects(synth src/synth.cpp)

orvanta_test(orvanta_synth_test
  SOURCES tests/synth_test.cpp
  LIBS orvanta_synth orvanta_audio orvanta_native orvanta_net orvanta_text orvanta_sapi orvanta_voice
       orvanta_conf orvanta_bootstrap orvanta_error)
if(TARGET orvanta_synth_test)
  # The stand-in engine is configured after the library; its test runs when
  # the target exists by the end of the configuration.
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orvanta_synth_engine)
  function(orvanta_synth_engine)
    if(TARGET espeak-engine)
      target_compile_definitions(orvanta_synth_test PRIVATE ENGINE_PATH="$<TARGET_FILE:espeak-engine>"
        EWA_PATH="${PROJECT_SOURCE_DIR}/peers/espeak-engine/voices/ewa")
      add_dependencies(orvanta_synth_test espeak-engine)
    endif()
  endfunction()
endif()
