#ifndef COMMON_COMMAND_LINE_H_
#define COMMON_COMMAND_LINE_H_

#include <cstdint>
#include <optional>

#include "io/byte_string.h"

namespace common {

// The two names of a run, as typed: each non-empty and free of blanks (0x20).
struct FileNames {
  io::ByteString input;
  io::ByteString output;

  friend bool operator==(const FileNames&, const FileNames&) = default;
};

// Takes a command tail apart into an input and an output name. The tail ends at its first CR
// or NUL byte. A blank is the byte 0x20 only; a tab and every other byte belong to a name.
// Blanks around the names are dropped, and any run of blanks separates the two. Gives nothing
// (the caller shows the usage text) for a tail that is empty or holds only blanks, one name,
// or three names or more. The names keep their bytes exactly as typed; the a to z that the
// echo lines show upper-cased are left to the echo.
std::optional<FileNames> SplitCommandTail(const io::ByteString& tail);

// The two requests a command tail can make besides a conversion, each as its one word.
enum class Request : std::uint8_t {
  // Anything else: two names convert, the rest gives the usage text.
  kNone,
  // "--help": the usage text, as a request that is met.
  kHelp,
  // "--version": the program's name and version.
  kVersion,
};

// What the tail asks for when it is exactly one of the words "--help" and "--version", in
// lower case, with nothing but blanks around it (the tail read up to its first CR or NUL, as
// SplitCommandTail reads it). Any other word, such as "-h" or "--HELP", is one name, which
// gives the usage text.
Request RequestOf(const io::ByteString& tail);

}  // namespace common

#endif  // COMMON_COMMAND_LINE_H_
