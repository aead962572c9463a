#ifndef IO_FILES_DEVICES_H_
#define IO_FILES_DEVICES_H_

#include <cstdint>

#include "io/byte_string.h"

// The names of the file layer's devices, and what a name given to an open denotes.
namespace io::files {

// What a name denotes: a file of the host, or one of the layer's devices.
enum class Target : std::uint8_t { kHostFile, kKeyboard, kScreen, kConsole, kRemovedDevice };

// What `name` denotes: a device when its first four bytes, a to z taken as A to Z, are a
// device's name and its fifth byte is ':'. Fails with 52 for an empty name, with 64 for a file
// name holding a byte below 0x20, '*' or '?' (past a leading `\\?\`, whose '?' is no wildcard).
Target TargetOf(const ByteString& name);

}  // namespace io::files

#endif  // IO_FILES_DEVICES_H_
