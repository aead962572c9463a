# What both Windows toolchain files share (mingw-w64-x86_64.cmake, mingw-w64-i686.cmake): each
# sets CMAKE_SYSTEM_PROCESSOR, mingw_prefix (the compilers' prefix) and wine_loader (the wine
# that runs the architecture's programs), then includes this file.
#
# The programs are linked with -static, so that each imports only system DLLs (KERNEL32.dll,
# msvcrt.dll); without it the posix thread model pulls in libwinpthread-1.dll. Test programs
# run under wine, which ctest starts through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows the programs run on: Windows Vista (6.0), the first with GetTickCount64
# and the slim reader/writer locks that the runtime's threads use. The headers declare nothing
# newer, and the PE header asks for nothing newer; the Windows tests check every function the
# programs import against the functions documented for it (packaging/windows-imports/).
set(windows_minimum_version 6.0)
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0600")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0600")
# Address space layout randomisation (dynamicbase: the image may be loaded anywhere, so it
# keeps its relocations) and data execution prevention (nxcompat), checked in the PE header by
# the Windows tests. A 64-bit program also gets the whole 64-bit address space to randomise in
# (high-entropy-va).
set(windows_link_flags
    -static
    -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
    -Wl,--major-os-version,6 -Wl,--minor-os-version,0
    -Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  list(APPEND windows_link_flags -Wl,--high-entropy-va)
endif()
list(JOIN windows_link_flags " " CMAKE_EXE_LINKER_FLAGS_INIT)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_loader})
