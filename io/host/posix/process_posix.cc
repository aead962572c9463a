// The run's host services on POSIX: main's arguments as the command tail, and the signals that
// the run ignores ignored from its start (signals_posix.cc).
#include "io/host/posix/signals_posix.h"
#include "io/host/process_host.h"

namespace io::host {

ByteString StartRun(int argc, char** argv) {
  IgnoreRunSignals();
  ByteString command_tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail.Append(std::uint8_t{' '});
    command_tail.Append(ByteString(argv[i]).bytes());
  }
  return command_tail;
}

std::string UsageName(std::string_view program_name) { return std::string(program_name); }

}  // namespace io::host
