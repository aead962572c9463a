// The run's host services on POSIX: main's arguments as the command tail, and SIGPIPE and
// SIGXFSZ ignored.
#include <signal.h>

#include "io/host/process_host.h"

namespace io::host {
namespace {

ByteString command_tail;

}  // namespace

void StartRun(int argc, char** argv) {
  // A write that nothing reads (SIGPIPE) or that passes the file size limit (SIGXFSZ, ulimit -f)
  // fails with EPIPE or EFBIG instead of ending the run, and the failure is reported.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_tail.Append(std::uint8_t{' '});
    command_tail.Append(ByteString(argv[i]).bytes());
  }
}

const ByteString& CommandTail() { return command_tail; }

}  // namespace io::host
