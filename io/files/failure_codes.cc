#include "io/files/failure_codes.h"

#include <array>
#include <cstddef>

namespace io::files {
namespace {

struct FailureRow {
  HostFailure failure;
  ErrorCode code;
};

// The code of `failure` in `rows`, or `otherwise` when no row names it.
template <std::size_t kRows>
constexpr ErrorCode CodeOf(const std::array<FailureRow, kRows>& rows, HostFailure failure,
                           ErrorCode otherwise) {
  for (const FailureRow& row : rows) {
    if (row.failure == failure) return row.code;
  }
  return otherwise;
}

// Opening for input; every other failure is 75.
constexpr std::array<FailureRow, 13> kInputOpenCodes = {{
    {HostFailure::kNotFound, kFileNotFound},
    {HostFailure::kPathNotFound, kPathNotFound},
    {HostFailure::kAccessDenied, kPathFileAccessError},
    {HostFailure::kIsDirectory, kPathFileAccessError},
    {HostFailure::kTooManyFiles, kTooManyFiles},
    {HostFailure::kNameTooLong, kBadFileName},
    {HostFailure::kBadName, kBadFileName},
    {HostFailure::kNoDevice, kDeviceUnavailable},
    {HostFailure::kNoDrive, kDeviceUnavailable},
    {HostFailure::kIo, kDeviceIoError},
    {HostFailure::kLocked, kPermissionDenied},
    {HostFailure::kNotReady, kDiskNotReady},
    {HostFailure::kBadMedia, kDiskMediaError},
}};

// Opening or creating for output; every other failure is 75. A device that is not there and a
// device that fails give the codes they give an input, not "Too many files".
constexpr std::array<FailureRow, 16> kOutputOpenCodes = {{
    {HostFailure::kNotFound, kPathNotFound},  // a link into a missing folder
    {HostFailure::kPathNotFound, kPathNotFound},
    {HostFailure::kAccessDenied, kPathFileAccessError},
    {HostFailure::kIsDirectory, kPathFileAccessError},
    {HostFailure::kReadOnly, kPermissionDenied},
    {HostFailure::kBusy, kPermissionDenied},
    {HostFailure::kLocked, kPermissionDenied},
    {HostFailure::kNoSpace, kTooManyFiles},
    {HostFailure::kTooManyFiles, kTooManyFiles},
    {HostFailure::kNameTooLong, kBadFileName},
    {HostFailure::kBadName, kBadFileName},
    {HostFailure::kNoDrive, kDeviceUnavailable},
    {HostFailure::kNotReady, kDiskNotReady},
    {HostFailure::kBadMedia, kDiskMediaError},
    {HostFailure::kNoDevice, kDeviceUnavailable},
    {HostFailure::kIo, kDeviceIoError},
}};

// Reading a file that is not a character device; every other failure is 75.
constexpr std::array<FailureRow, 4> kReadCodes = {{
    {HostFailure::kIo, kDeviceIoError},
    {HostFailure::kLocked, kPermissionDenied},
    {HostFailure::kNotReady, kDiskNotReady},
    {HostFailure::kBadMedia, kDiskMediaError},
}};

// Writing, truncating or closing a file that is not a character device; every other failure is 75.
constexpr std::array<FailureRow, 11> kWriteCodes = {{
    {HostFailure::kNoSpace, kDiskFull},
    {HostFailure::kFileTooBig, kDiskFull},
    {HostFailure::kShortWrite, kDiskFull},
    {HostFailure::kIo, kDeviceIoError},
    {HostFailure::kReadOnly, kPermissionDenied},
    {HostFailure::kLocked, kPermissionDenied},
    {HostFailure::kBrokenPipe, kDeviceIoError},
    {HostFailure::kNotReady, kDiskNotReady},
    {HostFailure::kBadMedia, kDiskMediaError},
    {HostFailure::kWriteFault, kDeviceFault},
    {HostFailure::kNoDevice, kDeviceUnavailable},  // a device gone, no standard output at all
}};

// A character device fails every read and write with 57, except a device that says it is full
// (/dev/full, a tape at its end), whose write is 61 as on a disk.
constexpr ErrorCode kCharacterDeviceCode = kDeviceIoError;

}  // namespace

ErrorCode InputOpenErrorCode(HostFailure failure) {
  // A failure without a row is not taken for a missing file, nor an output's for "Too many
  // files": the file is there, or its name is, and cannot be opened.
  return CodeOf(kInputOpenCodes, failure, kPathFileAccessError);
}

ErrorCode OutputOpenErrorCode(HostFailure failure) {
  return CodeOf(kOutputOpenCodes, failure, kPathFileAccessError);
}

ErrorCode ReadErrorCode(HostFailure failure, bool character_device) {
  if (character_device) return kCharacterDeviceCode;
  return CodeOf(kReadCodes, failure, kPathFileAccessError);
}

WriteError WriteErrorCode(HostFailure failure, bool character_device) {
  // Once the disk is full nothing more gets written: the file is closed at once.
  const bool closes_file = failure == HostFailure::kNoSpace ||
                           failure == HostFailure::kFileTooBig ||
                           failure == HostFailure::kShortWrite;
  if (character_device) {
    return {failure == HostFailure::kNoSpace ? kDiskFull : kCharacterDeviceCode, closes_file};
  }
  return {CodeOf(kWriteCodes, failure, kPathFileAccessError), closes_file};
}

}  // namespace io::files
