#ifndef IO_HOST_WINDOWS_FIND_BYTE_STEPS_H_
#define IO_HOST_WINDOWS_FIND_BYTE_STEPS_H_

#include <cstddef>
#include <cstdint>

// The processor-specific part of FindByte (files_windows.cc): the build takes one file of it
// for the target processor, find_byte_steps_sse2.cc for x86-64 and find_byte_steps_blocks.cc
// for every other.
namespace io::host {

// The start of the first step of bytes[0, size) that holds `byte`, or of the bytes after the
// last whole step: no step before it holds `byte`, and FindByte searches on from there one byte
// at a time. Each step tests many bytes at once, with no way out inside it.
std::size_t StepsWithoutByte(const std::uint8_t* bytes, std::size_t size, std::uint8_t byte);

}  // namespace io::host

#endif  // IO_HOST_WINDOWS_FIND_BYTE_STEPS_H_
