# The promises as the POSIX packages install them: what a user of these hosts reads, without
# their rows for the Windows programs. Made at configure time from docs/promises.md, which stays
# the one source. (The packages' README is docs/posix.md as written.)

# Writes `output` with the text of `source` but its table rows that begin "| Windows".
function(write_posix_promises source output)
  file(READ ${source} text)
  string(REGEX REPLACE "\n\\| Windows[^\n]*" "" text "${text}")
  file(WRITE ${output} "${text}")
endfunction()

set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/docs/promises.md)
