#ifndef IO_PROGRAM_H_
#define IO_PROGRAM_H_

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "io/byte_string.h"
#include "io/errors.h"

namespace io {

// The exit statuses of a run that ends through its body, so that a script can tell the three
// outcomes apart (`fenwold a.866 a.txt && rm a.866` removes the input only after a conversion).
// An unguarded failure and exhausted memory end with 255 (RunEnd below).
enum ExitStatus : int {
  // "Success!" was written: the output holds the conversion.
  kStatusConverted = 0,
  // A failure report was written.
  kStatusFailureReported = 1,
  // The run ended without converting and without a failure report: the usage text, the answer
  // N, or the end of redirected input at a key poll. Output files are left as they were then.
  kStatusNotConverted = 2,
};

// One run of a program. Starts the run on the host (with main's `argc` and `argv`, for the
// command line) and the console (ConsoleInit), runs `body` and ends the run with the status
// that `body` returns. The end of redirected input at a key poll ends the run the same way with
// kStatusNotConverted. Exhausted memory while the run starts ends it at once (kMemoryExhausted);
// from then on it is a failing operation with code 7 (Fail, io/errors.h): inside the guards a
// failure like any other, outside them the unguarded failure at the innermost ProcedureMark.
[[noreturn]] void RunProgram(int argc, char** argv, int (*body)());

// The command tail: what the user typed after the program's name (on POSIX the arguments joined
// with single blanks, 0x20). Empty when there is nothing.
const ByteString& CommandTail();

// The program's name as its usage text shows it on this host, from its plain name ("fenwold"):
// "fenwold" on POSIX, "FENWOLD.EXE" on Windows.
std::string UsageName(std::string_view program_name);

// How a run ends.
struct RunEnd {
  enum class Kind : std::uint8_t {
    // The body's end, or the end of redirected input: the code cleared, every open file
    // closed, the console restored, exit with `status`.
    kNormal,
    // A failure with no guard open (Fail): the message of `code` with the module and line of
    // `where`, every file closed, the console restored after the exit pause (when both sides
    // are the terminal), exit status 255.
    kUnguardedFailure,
    // Memory exhausted while the run starts: "Out of memory" with the module and line of the
    // innermost ProcedureMark (RunProgram's) at once, without closing files (none is open
    // yet), the console restored without the exit pause, exit status 255.
    kMemoryExhausted,
  };
  Kind kind = Kind::kNormal;
  int status = 0;
  ErrorCode code = 0;
  std::source_location where{};
};

// Ends the run, whichever way it ends.
[[noreturn]] void EndRun(const RunEnd& end);

}  // namespace io

#endif  // IO_PROGRAM_H_
