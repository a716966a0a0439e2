# Markup lines: velmira_utf2iso, strip_markup and decode_entity.
if(TARGET velmira_prep_core)
  add_fuzz_target(markup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/markup_fuzz.cpp LIBS velmira_prep_core velmira)
endif()
