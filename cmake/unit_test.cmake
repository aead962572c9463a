# add_unit_test(name SOURCES file... LIBS library... [DEFINITIONS definition...])
#
# A GoogleTest program built from SOURCES and linked with LIBS and gtest_main, its tests
# registered with ctest one by one.
function(add_unit_test name)
  cmake_parse_arguments(PARSE_ARGV 1 test "" "" "SOURCES;LIBS;DEFINITIONS")
  add_executable(${name} ${test_SOURCES})
  target_link_libraries(${name} PRIVATE ${test_LIBS} GTest::gtest_main)
  if(test_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${test_DEFINITIONS})
  endif()
  # Listing the tests starts the program, which under wine can take seconds on a busy machine.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
