# Installs the build into a fresh prefix and checks that both programs and their manual pages
# land where users look for them, that the installed programs run and answer --version, that
# nothing only a package needs is installed (lintian's overrides), and that the files the
# install manifest lists are all it installed, so that removing them (as the README says)
# leaves no file behind.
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
  execute_process(COMMAND "${PREFIX}/bin/${program}" --version INPUT_FILE /dev/null
                  RESULT_VARIABLE status OUTPUT_VARIABLE out)
  string(STRIP "${out}" out)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}")
    message(FATAL_ERROR "installed ${program} --version gave '${out}' (status ${status})")
  endif()
endforeach()
if(EXISTS "${PREFIX}/share/lintian")
  message(FATAL_ERROR "cmake --install put lintian's overrides under ${PREFIX}/share/lintian")
endif()
# What the manifest lists is what was installed: removed, no file is left.
file(STRINGS "${BUILD_DIR}/install_manifest.txt" listed)
file(REMOVE ${listed})
file(GLOB_RECURSE left LIST_DIRECTORIES false "${PREFIX}/*")
if(left)
  message(FATAL_ERROR "files the install manifest does not list: ${left}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
