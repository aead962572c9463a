#ifndef IO_HOST_PROCESS_HOST_H_
#define IO_HOST_PROCESS_HOST_H_

#include <string>
#include <string_view>

#include "io/byte_string.h"

// The host's services for the run as a whole (io/program.cc).
namespace io::host {

// The host's start of a run, before anything else: makes a write to a pipe or socket that
// nothing reads, or a write past the host's file size limit, a failure of that write, which the
// file layer reports, instead of the end of the run. Returns the command tail: what the user
// typed after the program's name, as the host hands it over (`argc` and `argv` are main's, on
// POSIX the arguments joined with single blanks, 0x20; a host that keeps a command line of its
// own ignores them). Empty when there is nothing.
ByteString StartRun(int argc, char** argv);

// The program's name as the usage text shows it, from its plain name ("fenwold"): on POSIX that
// name, as a user types it; on Windows the name of its file in capitals ("FENWOLD.EXE"), as
// MS-DOS showed it.
std::string UsageName(std::string_view program_name);

}  // namespace io::host

#endif  // IO_HOST_PROCESS_HOST_H_
