#ifndef IO_HOST_POSIX_ERRNO_FAILURE_H_
#define IO_HOST_POSIX_ERRNO_FAILURE_H_

#include <array>
#include <cerrno>
#include <utility>

#include "io/host/files_host.h"

// The kind of failure of each errno value, for the POSIX file services (files_posix.cc).
namespace io::host {

// errno values by kind; every other value is kOther.
inline constexpr std::array<std::pair<int, HostFailure>, 20> kFailureOfErrno = {{
    {ENOENT, HostFailure::kNotFound},
    {ENOTDIR, HostFailure::kPathNotFound},
    {ELOOP, HostFailure::kPathNotFound},
    {EACCES, HostFailure::kAccessDenied},
    {EPERM, HostFailure::kAccessDenied},
    {EISDIR, HostFailure::kIsDirectory},
    {EMFILE, HostFailure::kTooManyFiles},
    {ENFILE, HostFailure::kTooManyFiles},
    {ENAMETOOLONG, HostFailure::kNameTooLong},
    {ENXIO, HostFailure::kNoDevice},
    {ENODEV, HostFailure::kNoDevice},
    {EIO, HostFailure::kIo},
    // A file system whose server has gone (a FUSE mount whose program ended): there by its
    // name, answering nothing, as a drive with no disk in it.
    {ENOTCONN, HostFailure::kNotReady},
    {EROFS, HostFailure::kReadOnly},
    {ETXTBSY, HostFailure::kBusy},
    {ENOSPC, HostFailure::kNoSpace},
    {EDQUOT, HostFailure::kNoSpace},
    {EFBIG, HostFailure::kFileTooBig},
    {EPIPE, HostFailure::kBrokenPipe},
    {EEXIST, HostFailure::kExists},
}};

// The kind of a failure reported with `error_number` (an errno value). ENOENT is kNotFound
// here; the calls that take a name make it kPathNotFound when the name's directory is missing.
constexpr HostFailure FailureOfErrno(int error_number) {
  for (const auto& [number, failure] : kFailureOfErrno) {
    if (number == error_number) return failure;
  }
  return HostFailure::kOther;
}

}  // namespace io::host

#endif  // IO_HOST_POSIX_ERRNO_FAILURE_H_
