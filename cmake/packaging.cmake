# What a user installs besides the programs, and the packages CPack makes of it.
#
# The packages hold exactly what `cmake --install` installs: the programs (installed by their
# own folders), the manual pages, the README, the bundled sample and the promises. A POSIX
# build installs them where a Debian system keeps them and `cpack -G DEB` makes the .deb; a
# Windows build installs one folder for a zip (`cpack -G ZIP`): the programs in bin\, the texts
# (the notices of the runtime libraries linked into the programs among them), with CR LF line
# ends, and the sample at the top. Both packages take their version from
# project().

set(CPACK_PACKAGE_NAME korvida-recoders)
set(CPACK_PACKAGE_VENDOR Korvida)
set(CPACK_PACKAGE_CONTACT "Korvida maintainers <maintainers@korvida.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recode Cyrillic text files between cp866 and windows-1251")
# One paragraph, as `apt show` prints it: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
fenwold recodes a text file from the DOS code page cp866 into windows-1251,
and marrish recodes windows-1251 into cp866, one byte at a time through their
own fixed tables. They are for Russian text from the DOS era: old reports,
archives, tables drawn with box characters. Characters the target code page
lacks, such as box drawing, become look-alikes, so the result is readable text,
converted exactly the same way every time.]=])
string(STRIP "${CPACK_PACKAGE_DESCRIPTION}" CPACK_PACKAGE_DESCRIPTION)

set(manual_pages fenwold marrish)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_build_dir ${PROJECT_BINARY_DIR}/packaging)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The zip: the programs in bin\, the texts beside bin\ at the top of the folder.
  find_program(GROFF groff REQUIRED)
  set(manual_texts)
  foreach(page IN LISTS manual_pages)
    set(text ${packaging_build_dir}/${page}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF}
              -DPAGE=${PROJECT_SOURCE_DIR}/${page}/${page}.1 -DTEXT=${text}
              -P ${packaging_dir}/render_manual_page.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${page}/${page}.1 ${packaging_dir}/render_manual_page.cmake
      COMMENT "Rendering the manual page of ${page} as text"
      VERBATIM)
    list(APPEND manual_texts ${text})
  endforeach()
  add_custom_target(manual_texts ALL DEPENDS ${manual_texts})
  # The .exe files are linked -static with mingw-w64's runtime and winpthreads, whose licences
  # ask for their notices beside the programs: the zip carries the copyright file of the
  # mingw-w64 package that the build links with.
  find_file(MINGW_W64_COPYRIGHT copyright PATHS /usr/share/doc/mingw-w64-x86-64-dev
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(notices ${packaging_build_dir}/NOTICES.txt)
  add_custom_command(
    OUTPUT ${notices}
    COMMAND ${CMAKE_COMMAND} -DHEAD=${packaging_dir}/NOTICES.txt.in
            -DCOPYRIGHT=${MINGW_W64_COPYRIGHT} -DTEXT=${notices}
            -P ${packaging_dir}/write_notices.cmake
    DEPENDS ${packaging_dir}/NOTICES.txt.in ${MINGW_W64_COPYRIGHT}
            ${packaging_dir}/write_notices.cmake
    COMMENT "Writing the notices of the runtime libraries"
    VERBATIM)
  add_custom_target(notices ALL DEPENDS ${notices})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    # CPack's own guess says win32 for a 64-bit build by this compiler; the name says win64.
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  # The zip's name, and the name of the folder it unpacks into, which README.txt shows.
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  configure_file(${packaging_dir}/README.txt.in ${packaging_build_dir}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${packaging_build_dir}/README.txt ${notices} ${manual_texts}
                ${PROJECT_SOURCE_DIR}/samples/report.866
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
else()
  # The Debian layout: pages gzip'd in man1, the documents in /usr/share/doc/<package>/.
  find_program(GZIP gzip REQUIRED)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  configure_file(${packaging_dir}/changelog.in ${packaging_build_dir}/changelog @ONLY)
  # The pages and the changelog gzip'd at build time; gzip -n leaves out the name and time of
  # the file, so that a build gives the same bytes.
  set(gzipped)
  set(sources ${packaging_build_dir}/changelog)
  foreach(page IN LISTS manual_pages)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/${page}/${page}.1)
  endforeach()
  foreach(source IN LISTS sources)
    cmake_path(GET source FILENAME name)
    set(copy ${packaging_build_dir}/gz/${name})
    add_custom_command(
      OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${GZIP} -9nf ${copy}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND gzipped ${copy}.gz)
  endforeach()
  add_custom_target(gzipped_documents ALL DEPENDS ${gzipped})
  list(POP_FRONT gzipped changelog)
  install(FILES ${gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md docs/promises.md packaging/copyright ${changelog}
          DESTINATION ${doc_dir})
  install(FILES samples/report.866 DESTINATION ${doc_dir}/examples)

  # lintian's overrides, in the .deb only (packaging/cpack_generator_options.cmake).
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${CPACK_PACKAGE_NAME} COMPONENT debian)
  set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cpack_generator_options.cmake)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # The RPM (`cpack -G RPM`), from the same install rules: rpmbuild finds the libraries the
  # programs need and marks what lies under /usr/share/doc and /usr/share/man as documents.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_SUMMARY "Recode Cyrillic text files between cp866 and windows-1251")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}")
  # As packaging/copyright says: the project states no license.
  set(CPACK_RPM_PACKAGE_LICENSE none)
  set(CPACK_RPM_USER_FILELIST "%license /usr/${doc_dir}/copyright")
  # The folders of manual pages belong to the system.
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1)
  configure_file(${packaging_dir}/changelog.rpm.in ${packaging_build_dir}/changelog.rpm @ONLY)
  set(CPACK_RPM_CHANGELOG_FILE ${packaging_build_dir}/changelog.rpm)
endif()
# Programs are shipped without their symbol tables (lintian's rule; the .exe files shrink to
# less than half).
set(CPACK_STRIP_FILES ON)

include(CPack)
