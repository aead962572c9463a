#ifndef IO_HOST_POSIX_FILES_POSIX_H_
#define IO_HOST_POSIX_FILES_POSIX_H_

#include "io/errors.h"

namespace io::host {

// The kind of a failure reported with `error_number` (an errno value). ENOENT is kNotFound
// here; the calls that take a name make it kPathNotFound when the name's directory is missing.
HostFailure FailureOfErrno(int error_number);

}  // namespace io::host

#endif  // IO_HOST_POSIX_FILES_POSIX_H_
