add_fuzz_target(text SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_fuzz.cpp LIBS orvanta_text)
