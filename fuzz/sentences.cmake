add_fuzz_target(sentences SOURCES ${CMAKE_CURRENT_LIST_DIR}/sentences_fuzz.cpp LIBS orvanta_sentences)
