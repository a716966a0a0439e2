# Arbitrary bytes as a transcription, walked to its end by the scanner.
add_fuzz_target(scanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner_fuzz.cpp LIBS velmira_mbrola_obj)
