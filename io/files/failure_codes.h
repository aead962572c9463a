#ifndef IO_FILES_FAILURE_CODES_H_
#define IO_FILES_FAILURE_CODES_H_

#include "io/errors.h"
#include "io/host/files_host.h"

// The error code of each kind of host failure, by the operation that failed: one table per
// operation, for the file layer (io/files.cc).
namespace io {

using host::HostFailure;

// The error code of a failed open for input (also of ProbeFile): not found 53, path not found
// 76, no access or a directory 75, too many files 67, a name too long or not accepted 64, no
// device or no drive 68, the device failed 57, locked 70, not ready 71, unknown media 72, any
// other 53.
ErrorCode InputOpenErrorCode(HostFailure failure);

// The error code of a failed open or create for output: not found (through a link into a
// missing folder) or path not found 76, no access or a directory 75, read-only, a running
// program or locked 70, no space (at the create) or too many files 67, a name too long or not
// accepted 64, no device or no drive 68, the device failed 57, not ready 71, unknown media 72,
// any other 75.
ErrorCode OutputOpenErrorCode(HostFailure failure);

// The error code of a failed read: the device failed 57, locked 70, not ready 71, unknown media
// 72, any other 75; on a character device always 57.
ErrorCode ReadErrorCode(HostFailure failure, bool character_device);

// The error code of a failed write-out, cut or close: no space, too big or a short write 61,
// the device failed or a broken pipe 57, read-only or locked 70, not ready 71, unknown media
// 72, a write fault 25, no device 68, any other 75; on a character device 57, but 61 when it
// is full. And whether the file is closed and its number freed at once: after no space, too
// big or a short write, since nothing more can be written to it.
struct WriteError {
  ErrorCode code;
  bool closes_file;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};
WriteError WriteErrorCode(HostFailure failure, bool character_device);

}  // namespace io

#endif  // IO_FILES_FAILURE_CODES_H_
