// The contract test's support on POSIX: a file size limit (RLIMIT_FSIZE) in a forked child.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "io/host/files_contract_support.h"

namespace io::host::testing {

std::optional<int> RunWithFileSizeLimit(std::int64_t bytes, const std::function<int()>& body) {
  constexpr int kNoLimit = 200;
  const pid_t child = ::fork();
  if (child == 0) {
    // The write past the limit fails with EFBIG instead of ending the child by SIGXFSZ.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kNoLimit);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) == kNoLimit) {
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

}  // namespace io::host::testing
