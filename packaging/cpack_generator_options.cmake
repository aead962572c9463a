# Read by cpack for each package it makes. Only the Debian package holds lintian's overrides:
# the component "debian", which an install of everything leaves out, is added to its install.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 korvida_build_dir)
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 korvida_project)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${korvida_build_dir} ${korvida_project} debian /)
endif()
