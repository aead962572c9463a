# Prints why each test that skipped in the last ctest run skipped: the reason its GTEST_SKIP
# gave, read from ctest's log of the run. Run by ctest after the tests (CTestCustom.cmake, which
# the configure step writes), so that every build's log says why, the Windows builds' and the
# sanitizer build's included:
#   cmake -DLOG=<build>/Testing/Temporary/LastTest.log -P skip_reasons.cmake
# While ctest runs it writes the log under a temporary name, which it renames at its end.
if(EXISTS "${LOG}.tmp")
  set(LOG "${LOG}.tmp")
elseif(NOT EXISTS "${LOG}")
  return()
endif()
file(READ "${LOG}" log)
# The log becomes a list of the tests' entries, each starting with the test's name ("Testing:
# <name>"): its own semicolons become commas and its brackets parentheses, which a CMake list
# would take apart otherwise.
string(REPLACE ";" "," log "${log}")
string(REPLACE "[" "(" log "${log}")
string(REPLACE "]" ")" log "${log}")
string(REGEX REPLACE "\n[0-9]+/[0-9]+ Testing: " ";" entries "${log}")
set(lines)
foreach(entry IN LISTS entries)
  # GoogleTest writes "<file>:<line>: Skipped" and the reason on the lines after it, up to
  # "[  SKIPPED ] <test>".
  if(entry MATCHES "^([^\n]+)\n.*: Skipped\n(.*)\n\\(  SKIPPED \\) ")
    set(name "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "\n.*" "" reason "${CMAKE_MATCH_2}")
    list(APPEND lines "  ${name}: ${reason}")
  endif()
endforeach()
if(NOT lines)
  return()
endif()
list(SORT lines)
list(JOIN lines "\n" text)
message("Why the tests that did not run skipped:\n${text}")
