# Cross-building the 64-bit ARM Linux programs on an x86-64 Debian with its cross compiler
# (g++-aarch64-linux-gnu):
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Their tests run under user-mode emulation (qemu-user: qemu-aarch64), which ctest starts
# through the cross-compiling emulator, with the target's C and C++ libraries taken from the
# cross compiler's folder (-L), so that no binfmt registration is needed. The dynamic loader
# comes from there, and so must every library: the loader looks in the system's cache of
# libraries first, which with Debian's own ARM64 C library installed (libc6:arm64, a
# different build of it) names that one, and a loader and a C library of two builds hang in the
# first fork. LD_LIBRARY_PATH=/lib, which the emulator reads as the cross compiler's lib folder,
# comes before the cache.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(aarch64_prefix aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${aarch64_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${aarch64_prefix}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${aarch64_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L /usr/${aarch64_prefix} -E LD_LIBRARY_PATH=/lib)
