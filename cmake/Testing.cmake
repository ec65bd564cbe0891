if(CHAMBERLY_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# chamberly_test(<name> LABELS l1 [l2...] SOURCES a.cpp ... LIBS lib ... [ENV K=V ...]
#                [WHOLE <ctest name>])
# One gtest executable; every test in it is discovered and carries the labels.
# With WHOLE, the executable runs as one ctest of that name instead: for large
# generated tables, where a process per row would cost far more than the rows.
function(chamberly_test name)
  if(NOT CHAMBERLY_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "WHOLE" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  chamberly_warnings(${name})
  # Chromium inside Qt WebEngine frees some of its own objects with a sized
  # delete that names a smaller type than the one it made, and
  # AddressSanitizer reports that from inside the library. This runtime cannot
  # suppress that kind of report by frame, so the check is turned off for the
  # tests that run a browser only; every other test keeps it. The sanitizer
  # options themselves come from the test preset.
  set(env_modification "")
  if(CHAMBERLY_SANITIZER STREQUAL "address" AND "webengine" IN_LIST T_LABELS)
    set(env_modification "ASAN_OPTIONS=string_append::new_delete_type_mismatch=0")
  endif()
  if(T_WHOLE)
    add_test(NAME ${T_WHOLE} COMMAND ${name})
    set_tests_properties(${T_WHOLE} PROPERTIES LABELS "${T_LABELS}")
    if(T_ENV)
      set_tests_properties(${T_WHOLE} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
    if(env_modification)
      set_tests_properties(${T_WHOLE} PROPERTIES ENVIRONMENT_MODIFICATION "${env_modification}")
    endif()
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS)
  # Labels and environment go on in an include file read after the discovered
  # list, because list values do not survive gtest_discover_tests' PROPERTIES.
  set(props "LABELS \"${T_LABELS}\"")
  if(T_ENV)
    string(APPEND props " ENVIRONMENT \"${T_ENV}\"")
  endif()
  if(env_modification)
    string(APPEND props " ENVIRONMENT_MODIFICATION \"${env_modification}\"")
  endif()
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${label_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
endfunction()

# chamberly_fuzz_target(<name> SOURCE fuzz.cpp LIBS ... LABELS ... CORPUS dir)
# The fuzz preset builds a libFuzzer executable; every other build links the
# same entry point into a replay program that runs the committed corpus as a test.
function(chamberly_fuzz_target name)
  cmake_parse_arguments(F "" "SOURCE;CORPUS" "LIBS;LABELS" ${ARGN})
  # scripts/fuzz.sh finds each target's committed seeds through this file.
  file(WRITE "${CMAKE_BINARY_DIR}/fuzz-corpora/${name}" "${F_CORPUS}\n")
  if(CHAMBERLY_FUZZ)
    add_executable(${name} ${F_SOURCE})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(CHAMBERLY_BUILD_TESTS)
    add_executable(${name}_replay ${F_SOURCE} ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    chamberly_warnings(${name}_replay)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES LABELS "${F_LABELS};fuzz")
  endif()
endfunction()

# chamberly_exported_names_test(<test name> LIBRARY <shared library target>
#                               EXPECTED <file of names> LABELS l1 [l2...])
# The shared library exports exactly the names of the file, and nothing else.
function(chamberly_exported_names_test name)
  cmake_parse_arguments(E "" "LIBRARY;EXPECTED" "LABELS" ${ARGN})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${E_LIBRARY}> -DEXPECTED=${E_EXPECTED}
                   -P ${PROJECT_SOURCE_DIR}/tests/media/ExportedNames.cmake)
  set_tests_properties(${name} PROPERTIES LABELS "${E_LABELS}")
endfunction()
