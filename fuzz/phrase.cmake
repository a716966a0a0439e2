# Transcriptions with every phrase mode and option combination, through the
# buffer call of the MBROLA module.
add_fuzz_target(phrase SOURCES ${CMAKE_CURRENT_LIST_DIR}/phrase_fuzz.cpp LIBS velmira_mbrola_obj)
