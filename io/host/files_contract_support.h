#ifndef IO_HOST_FILES_CONTRACT_SUPPORT_H_
#define IO_HOST_FILES_CONTRACT_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <optional>

// What the contract test of the host's files (files_contract_test.cc) needs of a host that its
// file interface does not offer. One implementation per host, beside its files:
// host/<host>/files_contract_support_<host>.cc.
namespace io::host::testing {

// Runs `body` where a file the run writes can hold at most `bytes` bytes, and gives back what
// `body` returned. Nothing when the host cannot set such a limit.
std::optional<int> RunWithFileSizeLimit(std::int64_t bytes, const std::function<int()>& body);

}  // namespace io::host::testing

#endif  // IO_HOST_FILES_CONTRACT_SUPPORT_H_
