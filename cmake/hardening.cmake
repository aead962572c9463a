# The hardening that Debian builds its packages with, for the release build on the POSIX host
# (the build the packages are made from): checked buffer and string calls where the compiler
# knows the sizes, a canary in functions with arrays on the stack, probes that keep a large
# stack frame from jumping over the guard page, indirect-branch tracking and return-address
# checks on x86, a position-independent program, and relocations resolved at the start and
# then made read-only.
#
# The code generation flags go to the link too: with link-time optimization the code is
# generated there.
set(korvida_hardening_codegen -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  list(APPEND korvida_hardening_codegen -fcf-protection)
endif()
add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3 ${korvida_hardening_codegen})
add_link_options(${korvida_hardening_codegen} LINKER:-z,relro LINKER:-z,now)

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
