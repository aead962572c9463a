#include "io/host/codecs/windows_error_kinds.h"

#include <array>

namespace io::host::codecs {
namespace {

struct ErrorRow {
  std::uint32_t number;
  HostFailure failure;
};

// The Windows error numbers (winerror.h) by kind, in the order of their numbers.
// clang-format off
constexpr std::array<ErrorRow, 35> kFailureOfError = {{
    {2, HostFailure::kNotFound},         // ERROR_FILE_NOT_FOUND
    {3, HostFailure::kPathNotFound},     // ERROR_PATH_NOT_FOUND
    {4, HostFailure::kTooManyFiles},     // ERROR_TOO_MANY_OPEN_FILES
    {5, HostFailure::kAccessDenied},     // ERROR_ACCESS_DENIED
    {15, HostFailure::kNoDrive},         // ERROR_INVALID_DRIVE
    {19, HostFailure::kReadOnly},        // ERROR_WRITE_PROTECT
    {20, HostFailure::kNoDrive},         // ERROR_BAD_UNIT
    {21, HostFailure::kNotReady},        // ERROR_NOT_READY
    {23, HostFailure::kIo},              // ERROR_CRC
    {25, HostFailure::kIo},              // ERROR_SEEK
    {26, HostFailure::kBadMedia},        // ERROR_NOT_DOS_DISK
    {27, HostFailure::kIo},              // ERROR_SECTOR_NOT_FOUND
    {28, HostFailure::kIo},              // ERROR_OUT_OF_PAPER: a printer, a character device
    {29, HostFailure::kWriteFault},      // ERROR_WRITE_FAULT
    {30, HostFailure::kIo},              // ERROR_READ_FAULT
    {31, HostFailure::kIo},              // ERROR_GEN_FAILURE
    {32, HostFailure::kLocked},          // ERROR_SHARING_VIOLATION
    {33, HostFailure::kLocked},          // ERROR_LOCK_VIOLATION
    {39, HostFailure::kNoSpace},         // ERROR_HANDLE_DISK_FULL
    {53, HostFailure::kPathNotFound},    // ERROR_BAD_NETPATH: no such server
    {67, HostFailure::kPathNotFound},    // ERROR_BAD_NET_NAME: no such share
    {80, HostFailure::kExists},          // ERROR_FILE_EXISTS
    {82, HostFailure::kNoSpace},         // ERROR_CANNOT_MAKE: the directory is full
    {109, HostFailure::kBrokenPipe},     // ERROR_BROKEN_PIPE
    {112, HostFailure::kNoSpace},        // ERROR_DISK_FULL
    {123, HostFailure::kBadName},        // ERROR_INVALID_NAME
    {161, HostFailure::kBadName},        // ERROR_BAD_PATHNAME
    {183, HostFailure::kExists},         // ERROR_ALREADY_EXISTS
    {206, HostFailure::kNameTooLong},    // ERROR_FILENAME_EXCED_RANGE
    {223, HostFailure::kFileTooBig},     // ERROR_FILE_TOO_LARGE: past what the volume holds
    {231, HostFailure::kLocked},         // ERROR_PIPE_BUSY: every instance held by another
    {232, HostFailure::kBrokenPipe},     // ERROR_NO_DATA: the pipe is being closed
    {233, HostFailure::kBrokenPipe},     // ERROR_PIPE_NOT_CONNECTED
    {267, HostFailure::kPathNotFound},   // ERROR_DIRECTORY: a folder of the name is a file
    {1921, HostFailure::kPathNotFound},  // ERROR_CANT_RESOLVE_FILENAME: links that loop
}};
// clang-format on

static_assert(
    [] {
      for (std::size_t i = 1; i < kFailureOfError.size(); ++i) {
        if (kFailureOfError[i - 1].number >= kFailureOfError[i].number) return false;
      }
      return true;
    }(),
    "rows in the order of their numbers, each number once");

}  // namespace

HostFailure FailureOfWindowsError(std::uint32_t error_number) {
  for (const ErrorRow& row : kFailureOfError) {
    if (row.number == error_number) return row.failure;
  }
  return HostFailure::kOther;
}

}  // namespace io::host::codecs
