// The contract test's support on Windows: the system has no limit on the size of the files a
// process writes (and wine cannot fill a disk), so the cases that need one do not run here.
#include "io/host/files_contract_support.h"

namespace io::host::testing {

std::optional<int> RunWithFileSizeLimit(std::int64_t, const std::function<int()>&) {
  return std::nullopt;
}

}  // namespace io::host::testing
