// The run's host services on POSIX: main's arguments as the command tail, and SIGPIPE ignored.
#include <signal.h>

#include "io/host/process_host.h"

namespace io::host {
namespace {

ByteString command_tail;

}  // namespace

void StartRun(int argc, char** argv) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail.Append(std::uint8_t{' '});
    command_tail.Append(ByteString(argv[i]).bytes());
  }
}

const ByteString& CommandTail() { return command_tail; }

}  // namespace io::host
