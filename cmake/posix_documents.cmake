# The README and the promises as the POSIX packages install them: what a user of these hosts
# reads, without the text of the Windows programs. The README keeps its opening and the
# sections on using the programs (building, packaging and the Windows programs are matters of
# the source tree); the promises drop their rows for Windows. Made at configure time from the
# files in the tree, which stay the one source.

set(posix_readme_sections "A typical run" "On POSIX hosts" "On a POSIX terminal" "Device names")

# Writes `output` with the text of `source` before its first "## " section and the sections
# named in posix_readme_sections.
function(write_posix_readme source output)
  file(READ ${source} rest)
  string(FIND "${rest}" "\n## " at)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${rest}" 0 ${at} kept)
  string(SUBSTRING "${rest}" ${at} -1 rest)
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n## " next)
    if(next EQUAL -1)
      set(section "${rest}")
      set(rest "")
    else()
      math(EXPR next "${next} + 1")
      string(SUBSTRING "${rest}" 0 ${next} section)
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    string(REGEX MATCH "^## ([^\n]*)" heading "${section}")
    if(CMAKE_MATCH_1 IN_LIST posix_readme_sections)
      string(APPEND kept "${section}")
    endif()
  endwhile()
  file(WRITE ${output} "${kept}")
endfunction()

# Writes `output` with the text of `source` but its table rows that begin "| Windows".
function(write_posix_promises source output)
  file(READ ${source} text)
  string(REGEX REPLACE "\n\\| Windows[^\n]*" "" text "${text}")
  file(WRITE ${output} "${text}")
endfunction()

set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/promises.md)
