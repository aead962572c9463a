#ifndef IO_FILES_FAILURE_CODES_H_
#define IO_FILES_FAILURE_CODES_H_

#include "io/errors.h"
#include "io/host/files_host.h"

// The error code of each kind of host failure, by the operation that failed: one table per
// operation, for the file layer (io/files/files.cc).
namespace io::files {

using host::HostFailure;

// The error code of a failed open for input (also of ProbeFile), by kInputOpenCodes
// (failure_codes.cc).
ErrorCode InputOpenErrorCode(HostFailure failure);

// The error code of a failed open or create for output, by kOutputOpenCodes.
ErrorCode OutputOpenErrorCode(HostFailure failure);

// The error code of a failed read, by kReadCodes; on a character device always
// kCharacterDeviceCode.
ErrorCode ReadErrorCode(HostFailure failure, bool character_device);

// The error code of a failed write-out, truncation or close, by kWriteCodes; on a character
// device kCharacterDeviceCode, but kDiskFull when it is full. And whether the file is closed and
// its number freed at once: after no space, too big or a short write, since nothing more can be
// written to it.
struct WriteError {
  ErrorCode code;
  bool closes_file;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};
WriteError WriteErrorCode(HostFailure failure, bool character_device);

}  // namespace io::files

#endif  // IO_FILES_FAILURE_CODES_H_
