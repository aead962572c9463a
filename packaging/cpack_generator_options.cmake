# Read by cpack for each package it makes. The RPM leaves out what only the Debian package
# holds (lintian's overrides, in the component "debian").
if(CPACK_GENERATOR STREQUAL "RPM")
  list(TRANSFORM CPACK_INSTALL_CMAKE_PROJECTS REPLACE "^ALL$" "Unspecified")
endif()
