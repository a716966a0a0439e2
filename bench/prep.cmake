# velmira-prep against the iconv command on 100 MiB of ISO-8859-2 prose.
if(TARGET velmira-prep)
  add_executable(prep_bench ${CMAKE_CURRENT_LIST_DIR}/prep_bench.cpp)
  target_link_libraries(prep_bench PRIVATE benchmark::benchmark)
  target_compile_definitions(prep_bench PRIVATE VELMIRA_PREP_BIN="$<TARGET_FILE:velmira-prep>")
  add_dependencies(prep_bench velmira-prep)
endif()
