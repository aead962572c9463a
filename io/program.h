#ifndef IO_PROGRAM_H_
#define IO_PROGRAM_H_

#include <source_location>

#include "io/byte_string.h"
#include "io/errors.h"

namespace io {

// One run of a program. Starts the console (ConsoleInit), remembers the command line, runs
// `body` and ends the run with the status that `body` returns: the code cleared, every open
// file closed, ConsoleExit, exit. The end of redirected input at a key poll ends the run the
// same way with status 0. Exhausted memory outside the guards is an unguarded failure with
// "Out of memory" and status 255.
[[noreturn]] void RunProgram(int argc, char** argv, int (*body)());

// The command tail: the arguments after the program name joined with single blanks (0x20).
// Empty when there are none.
const ByteString& CommandTail();

// For the error layer: the end of a run after an unguarded failure (see Fail).
[[noreturn]] void EndAfterUnguardedFailure(ErrorCode code, std::source_location where);

}  // namespace io

#endif  // IO_PROGRAM_H_
