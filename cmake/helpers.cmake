# SPDX-FileCopyrightText: 2026 The Orvanta developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Small functions shared by the fragments of every deliverable.

# orvanta_test(NAME SOURCES src... LIBS lib...): one GoogleTest binary run by CTest.
function(orvanta_test name)
  if(NOT ORVANTA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# add_fuzz_target(NAME SOURCES src... [LIBS lib...] [CONCERNS concern...]):
# with ORVANTA_FUZZ a libFuzzer binary; otherwise a replay binary that CTest
# runs over fuzz/corpus/NAME, so a crash once found stays a regression test.
# CONCERNS are liborvanta's, linked with those beneath them.
function(add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;CONCERNS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(ORVANTA_FUZZ)
    set(target fuzz_${name})
    add_executable(${target} ${F_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  elseif(ORVANTA_TESTS)
    set(target replay_${name})
    add_executable(${target} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(EXISTS ${corpus})
      add_test(NAME fuzz_replay_${name} COMMAND ${target} ${corpus})
    endif()
  else()
    return()
  endif()
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  if(F_CONCERNS)
    orvanta_link_concerns(${target} ${F_CONCERNS})
  endif()
endfunction()

# orvanta_install_pc(TEMPLATE): configures a pkg-config file and installs it
# under the library folder.  By default the file finds its prefix from its own
# place (${pcfiledir}), so it stays right for whatever prefix the install is
# given, or wherever the installed tree is moved.  A system package turns
# ORVANTA_RELOCATABLE_PC off: pkg-config filters only the literal system
# folders, and a -I that merely resolves to /usr/include breaks C++ users'
# #include_next.
function(orvanta_install_pc template)
  get_filename_component(name ${template} NAME_WLE)
  if(ORVANTA_RELOCATABLE_PC AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH up "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(PC_PREFIX "\${pcfiledir}/${up}")
  else()
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  endif()
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
      set(PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
      set(PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${name} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# orvanta_man(PAGE): installs the manual page PAGE (name.N, beside the
# program) and its Polish version name.pl.N under man/pl, and has the man page
# test render both.
function(orvanta_man page)
  string(REGEX MATCH "^(.*)\\.([1-8])$" ok ${page})
  if(NOT ok)
    message(FATAL_ERROR "orvanta_man: ${page} is not NAME.SECTION")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  get_filename_component(base ${name} NAME)
  set(polish ${CMAKE_CURRENT_SOURCE_DIR}/${name}.pl.${section})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  install(FILES ${polish} DESTINATION ${CMAKE_INSTALL_MANDIR}/pl/man${section} RENAME ${base}.${section})
  set_property(GLOBAL APPEND PROPERTY ORVANTA_MAN_PAGES ${CMAKE_CURRENT_SOURCE_DIR}/${page} ${polish})
endfunction()
