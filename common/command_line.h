#ifndef COMMON_COMMAND_LINE_H_
#define COMMON_COMMAND_LINE_H_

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

}  // namespace common

#endif  // COMMON_COMMAND_LINE_H_
