# Installs the build into a fresh prefix and checks that both programs and their manual pages
# land where users look for them, and that the installed programs run.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(program fenwold marrish)
  foreach(file "bin/${program}" "share/man/man1/${program}.1.gz")
    if(NOT EXISTS "${PREFIX}/${file}")
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  execute_process(COMMAND "${PREFIX}/bin/${program}" INPUT_FILE /dev/null
                  RESULT_VARIABLE status OUTPUT_VARIABLE out)
  # The usage text ends the run with status 2: nothing was converted.
  if(NOT status EQUAL 2 OR NOT out MATCHES "Usage: ")
    message(FATAL_ERROR "installed ${program} did not show its usage text (status ${status})")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
