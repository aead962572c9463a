#ifndef COMMON_DRIVER_H_
#define COMMON_DRIVER_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "io/byte_string.h"
#include "io/program.h"

namespace common {

// Recodes in place, in the program's direction, the bytes of one chunk or of several chunks
// read in one turn; nothing else.
using Recoder = void (*)(std::span<std::uint8_t> chunk);

// What makes a program fenwold or marrish.
struct Program {
  // The program's plain name ("fenwold"), which --version shows and the usage text's first
  // line shows in the host's form (io::UsageName).
  std::string_view name;
  // The banner's title word (WriteBanner).
  std::string_view title_word;
  // The usage text after its first line ("Usage: <name> InFile OutFile"), one console line
  // each.
  std::span<const std::string_view> usage_lines;
  Recoder recode;
};

// Writes the program's banner, then takes the command tail apart into an input and an output
// name and converts the one into the other (ConvertFile), or writes the program's usage text.
// Returns the run's exit status: ConvertFile's, or kStatusNotConverted after the usage text.
// A tail that is only "--help" gets the banner and the usage text, and only "--version" the
// one line of WriteVersion, without the banner; both return kStatusConverted, as a request
// that was met.
int RunConverter(const Program& program);

// Echoes the names, asks before replacing an existing output, copies the input to the output
// in chunks of at most 1024 bytes through `recode`, and reports "Success!" or
// the first failure. The input ends at its end or at its first 0x1A, wherever that lies;
// "Success!" comes only once the output is closed with its last bytes written. With redirected
// input the replace prompt reads standard input to its end, which ends the run there (the
// console layer's EndOfRedirectedInput passes through). Returns the run's exit status:
// kStatusConverted after "Success!", kStatusFailureReported after a failure report,
// kStatusNotConverted after the answer N.
io::ExitStatus ConvertFile(io::ByteString input_name, io::ByteString output_name, Recoder recode);

// Whether a file of that name exists: a regular file (readable or not), a FIFO (probed without
// waiting for a writer) or a device. Never blocks. Leaves the current error code at 0.
bool FileExists(io::ByteString name);

}  // namespace common

#endif  // COMMON_DRIVER_H_
