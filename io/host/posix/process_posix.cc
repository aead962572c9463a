#include <csignal>

#include "io/host/process.h"

namespace io::host {

void MakeBrokenPipeAnError() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace io::host
