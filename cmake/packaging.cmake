# What a user installs besides the programs, and the packages CPack makes of it.
#
# The packages hold exactly what `cmake --install` installs: the programs (installed by their
# own folders), the manual pages, a README (on POSIX hosts the user's guide docs/posix.md, on
# Windows README.txt and each program's help), the bundled sample and the promises. A POSIX
# build installs them where a Debian system keeps them and `cpack -G DEB` makes the .deb; a
# Windows build installs one folder for a zip (`cpack -G ZIP`) and an installer: the programs in
# bin\, the texts (the programs' help written for Windows, the notices of the runtime libraries
# linked into the programs among them), with CR LF line ends, and the sample at the top. Both packages take their version from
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
  # The zip: the programs in bin\, the texts beside bin\ at the top of the folder. Each
  # program's help is written for Windows (cmd.exe, drive letters, the system's device names),
  # from one text with the parts that differ between the two programs.
  set(manual_texts)
  foreach(PROGRAM IN LISTS manual_pages)
    if(PROGRAM STREQUAL "fenwold")
      set(SUMMARY "recode a cp866 text file into windows-1251")
      set(DESCRIPTION [=[
fenwold reads INFILE as text in the DOS code page cp866 and writes it to
OUTFILE in the Windows code page windows-1251, one byte at a time, through
its own fixed table. Characters that windows-1251 lacks become look-alikes:
box drawing becomes -, + and a broken bar and the like, and the shaded and
solid blocks become the same marks, so the result is readable text. Three
control bytes become the marks a DOS screen shows for them: 0x0F, 0x14 and
0x15 become the currency sign, the pilcrow and the section sign (0xA4, 0xB6
and 0xA7 in windows-1251); marrish turns the last two back into 0x14 and
0x15. Every other control byte stays as it is.]=])
      set(OTHER marrish)
      set(EXAMPLE_IN report.866)
      set(EXAMPLE_OUT report.1251)
    else()
      set(SUMMARY "recode a windows-1251 text file into cp866")
      set(DESCRIPTION [=[
marrish reads INFILE as text in the Windows code page windows-1251 and
writes it to OUTFILE in the DOS code page cp866, one byte at a time, through
its own fixed table. Characters that cp866 lacks become look-alikes:
typographic quotes and dashes become their ASCII forms, guillemets become <
and >, and other marks become similar ones or an underscore, so the result is
readable text but for three marks: the bullet, the section sign and the
pilcrow become 0x07, 0x15 and 0x14, the bytes that show them on a DOS screen.
Anywhere else these are control bytes: the console beeps for 0x07.]=])
      set(OTHER fenwold)
      set(EXAMPLE_IN letter.1251)
      set(EXAMPLE_OUT letter.866)
    endif()
    string(STRIP "${DESCRIPTION}" DESCRIPTION)
    set(OTHER_FILE ${OTHER}.txt)
    file(READ ${packaging_dir}/windows-help.txt.in help)
    string(CONFIGURE "${help}" help @ONLY)
    set(text ${packaging_build_dir}/${PROGRAM}.txt)
    file(CONFIGURE OUTPUT ${text} CONTENT "${help}" @ONLY NEWLINE_STYLE CRLF)
    list(APPEND manual_texts ${text})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${packaging_dir}/windows-help.txt.in)
  # The architecture: the mingw-w64 package linked with, the packages' names (CPack's own
  # guess says win32 for a 64-bit build by this compiler; the names say win64), and the
  # installer's. Windows Installer asks that a 32-bit and a 64-bit component have different
  # codes. Each architecture's installer has an upgrade code of its own, so that the two
  # install side by side (each in its Program Files, each with its bin folder on PATH) and
  # each version replaces only the earlier versions of its own architecture. The 64-bit one
  # kept the code that both had before.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(mingw_w64_dev mingw-w64-x86-64-dev)
    set(CPACK_SYSTEM_NAME win64)
    set(WINDOWS_BITS 64)
    set(WIXL_ARCH x64)
    set(WIXL_WIN64 yes)
    set(WIXL_PROGRAM_FILES ProgramFiles64Folder)
    set(WIXL_UPGRADE_CODE 8d5f2a71-3c4e-4b8a-9f06-2e7c1d9b4a53)
    set(WIXL_TEXTS_GUID e1fa0a1a-d2e6-4bd2-8360-33871c839db1)
    set(WIXL_PROGRAMS_GUID c41e8b93-2d6a-4f07-b5c9-7a1d0e3f6b28)
  else()
    set(mingw_w64_dev mingw-w64-i686-dev)
    set(CPACK_SYSTEM_NAME win32)
    set(WINDOWS_BITS 32)
    set(WIXL_ARCH x86)
    set(WIXL_WIN64 no)
    set(WIXL_PROGRAM_FILES ProgramFilesFolder)
    set(WIXL_UPGRADE_CODE ad7ec625-7200-4c4b-a10a-26b90271f7d7)
    set(WIXL_TEXTS_GUID f5bb8374-fdc2-4526-b7c7-b4c7582c2f73)
    set(WIXL_PROGRAMS_GUID 6e3a9d14-0b7c-4f58-8e2a-5c9b1d0f3e62)
  endif()
  # The .exe files are linked -static with mingw-w64's runtime and winpthreads, whose licences
  # ask for their notices beside the programs: the zip carries the copyright file of the
  # mingw-w64 package that the build links with.
  find_file(MINGW_W64_COPYRIGHT copyright PATHS /usr/share/doc/${mingw_w64_dev}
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
  # The zip's name, and the name of the folder it unpacks into, which README.txt shows.
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  configure_file(${packaging_dir}/README.txt.in ${packaging_build_dir}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  # The project's licence, as LICENSE.txt with CR LF line ends.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${packaging_build_dir}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${packaging_build_dir}/README.txt ${packaging_build_dir}/LICENSE.txt ${notices}
                ${manual_texts} ${PROJECT_SOURCE_DIR}/samples/report.866
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)

  # The installer (`cmake --build build-windows --target msi`): the same files under Program
  # Files, the bin folder on the system PATH, listed among the installed programs.
  set(wxs ${packaging_build_dir}/installer.wxs)
  configure_file(${packaging_dir}/installer.wxs.in ${wxs} @ONLY)
  add_custom_target(msi
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWXS=${wxs} -DARCH=${WIXL_ARCH}
            -DVERSION=${PROJECT_VERSION}
            -DMSI=${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.msi
            -P ${packaging_dir}/make-msi.cmake
    DEPENDS fenwold marrish notices
    COMMENT "Making the installer ${CPACK_PACKAGE_FILE_NAME}.msi"
    VERBATIM)
else()
  # The Debian layout: pages gzip'd in man1, the documents in /usr/share/doc/<package>/.
  find_program(GZIP gzip REQUIRED)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  configure_file(${packaging_dir}/changelog.in ${packaging_build_dir}/changelog @ONLY)
  # The pages and the changelog gzip'd at build time; gzip -n leaves out the name and time of
  # the file, so that a build gives the same bytes.
  set(gzipped)
  set(sources ${packaging_build_dir}/changelog)
  # Each program's manual page, from one template with the parts that differ between the two
  # programs (as the Windows help above).
  foreach(PROGRAM IN LISTS manual_pages)
    string(TOUPPER ${PROGRAM} PAGE_TITLE)
    if(PROGRAM STREQUAL "fenwold")
      set(SUMMARY [=[recode a cp866 text file into windows\-1251]=])
      set(FROM_PAGE "the DOS code page cp866")
      set(TO_PAGE [=[the Windows code page windows\-1251]=])
      set(LOOK_ALIKES [=[
Characters that windows\-1251 lacks become look\-alikes: box drawing becomes
.BR \- ,
.BR + ,
.B \[bb]
and the like, and the shaded and solid blocks become the same marks.
Three control bytes become the marks a DOS screen shows for them: 0x0F, 0x14 and 0x15 become
.BR \[u00A4] ,
.B \[u00B6]
and
.B \[u00A7]
(0xA4, 0xB6 and 0xA7 in windows\-1251; 0x0F shows on a DOS screen as a sun);
.BR marrish (1)
turns the last two back into 0x14 and 0x15.
Every other control byte stays as it is.
The result is readable text, converted the same way every time; converting it back with]=])
      set(OTHER marrish)
      set(EXAMPLE_IN report.866)
      set(EXAMPLE_OUT report.1251)
      set(EXAMPLE_CHARSET cp1251)
    else()
      set(SUMMARY [=[recode a windows\-1251 text file into cp866]=])
      set(FROM_PAGE [=[the Windows code page windows\-1251]=])
      set(TO_PAGE "the DOS code page cp866")
      set(LOOK_ALIKES [=[
Characters that cp866 lacks become look\-alikes: typographic quotes and dashes become their
ASCII forms, guillemets become
.B <
and
.BR > ,
and other marks become similar ones or an underscore.
Three marks are the exception: the bullet, the section sign and the pilcrow (0x95, 0xA7 and
0xB6 in windows\-1251) become 0x07, 0x15 and 0x14, the bytes that show them on a DOS screen;
anywhere else these are control bytes, and a terminal rings its bell for 0x07.
Apart from them the result is readable text, converted the same way every time; converting it back with]=])
      set(OTHER fenwold)
      set(EXAMPLE_IN letter.1251)
      set(EXAMPLE_OUT letter.866)
      set(EXAMPLE_CHARSET cp866)
    endif()
    string(STRIP "${LOOK_ALIKES}" LOOK_ALIKES)
    configure_file(${packaging_dir}/manual-page.1.in ${packaging_build_dir}/man/${PROGRAM}.1 @ONLY)
    list(APPEND sources ${packaging_build_dir}/man/${PROGRAM}.1)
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
  include(${PROJECT_SOURCE_DIR}/cmake/posix_documents.cmake)
  write_posix_promises(${PROJECT_SOURCE_DIR}/docs/promises.md ${packaging_build_dir}/promises.md)
  # The user's guide to the POSIX programs, as written, is the package's README.
  install(FILES docs/posix.md DESTINATION ${doc_dir} RENAME README.md)
  install(FILES ${packaging_build_dir}/promises.md packaging/copyright ${changelog}
          DESTINATION ${doc_dir})
  install(FILES samples/report.866 DESTINATION ${doc_dir}/examples)

  # lintian's overrides, in the .deb only: a component that `cmake --install` leaves out unless
  # it is named, and that the .deb names (packaging/cpack_generator_options.cmake).
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${CPACK_PACKAGE_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/cpack_generator_options.cmake)

  set(CPACK_GENERATOR DEB)
  # A cross build's packages are for the target: CPack would name the build machine's
  # architecture (dpkg --print-architecture, uname -m).
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # The RPM (`cpack -G RPM`), from the same install rules: rpmbuild finds the libraries the
  # programs need and marks what lies under /usr/share/doc and /usr/share/man as documents.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_SUMMARY "Recode Cyrillic text files between cp866 and windows-1251")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}")
  # The MIT licence (LICENSE), by its SPDX name; the copyright file holds its text.
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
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
