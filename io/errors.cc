#include "io/errors.h"

#include <array>
#include <string>
#include <string_view>

#include "io/program.h"

namespace io {
namespace {

ErrorCode current_code = 0;

// Guards that can take a failure now: continue-on-error modes, and local failure handlers
// whose handler steps are not running.
int open_guards = 0;

struct MessageRow {
  ErrorCode code;
  std::string_view text;
};

// The rows these programs can need; a code without a row takes the text of row 255.
// clang-format off
constexpr std::array<MessageRow, 24> kMessages = {{
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {80, "Feature removed"},
    {255, "Unprintable error"},
}};
// clang-format on

std::string_view MessageOf(ErrorCode code) {
  for (const MessageRow& row : kMessages) {
    if (row.code == code) return row.text;
  }
  return kMessages.back().text;
}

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

// Opening for input; every other failure is 53.
constexpr std::array<FailureRow, 13> kInputOpenCodes = {{
    {HostFailure::kNotFound, 53},
    {HostFailure::kPathNotFound, 76},
    {HostFailure::kAccessDenied, 75},
    {HostFailure::kIsDirectory, 75},
    {HostFailure::kTooManyFiles, 67},
    {HostFailure::kNameTooLong, 64},
    {HostFailure::kBadName, 64},
    {HostFailure::kNoDevice, 68},
    {HostFailure::kNoDrive, 68},
    {HostFailure::kIo, 57},
    {HostFailure::kLocked, 70},
    {HostFailure::kNotReady, 71},
    {HostFailure::kBadMedia, 72},
}};

// Opening or creating for output; every other failure is 67.
constexpr std::array<FailureRow, 14> kOutputOpenCodes = {{
    {HostFailure::kNotFound, 76},  // a link into a missing folder
    {HostFailure::kPathNotFound, 76},
    {HostFailure::kAccessDenied, 75},
    {HostFailure::kIsDirectory, 75},
    {HostFailure::kReadOnly, 70},
    {HostFailure::kBusy, 70},
    {HostFailure::kLocked, 70},
    {HostFailure::kNoSpace, 67},
    {HostFailure::kTooManyFiles, 67},
    {HostFailure::kNameTooLong, 64},
    {HostFailure::kBadName, 64},
    {HostFailure::kNoDrive, 68},
    {HostFailure::kNotReady, 71},
    {HostFailure::kBadMedia, 72},
}};

// Reading a file that is not a character device; every other failure is 75.
constexpr std::array<FailureRow, 4> kReadCodes = {{
    {HostFailure::kIo, 57},
    {HostFailure::kLocked, 70},
    {HostFailure::kNotReady, 71},
    {HostFailure::kBadMedia, 72},
}};

// Writing, cutting or closing a file that is not a character device; every other failure is 75.
constexpr std::array<FailureRow, 10> kWriteCodes = {{
    {HostFailure::kNoSpace, 61},
    {HostFailure::kFileTooBig, 61},
    {HostFailure::kShortWrite, 61},
    {HostFailure::kIo, 57},
    {HostFailure::kReadOnly, 70},
    {HostFailure::kLocked, 70},
    {HostFailure::kBrokenPipe, 57},
    {HostFailure::kNotReady, 71},
    {HostFailure::kBadMedia, 72},
    {HostFailure::kWriteFault, 25},
}};

// A character device fails every read and write with 57.
constexpr ErrorCode kCharacterDeviceCode = 57;

}  // namespace

ErrorCode InputOpenErrorCode(HostFailure failure) { return CodeOf(kInputOpenCodes, failure, 53); }

ErrorCode OutputOpenErrorCode(HostFailure failure) { return CodeOf(kOutputOpenCodes, failure, 67); }

ErrorCode ReadErrorCode(HostFailure failure, bool character_device) {
  if (character_device) return kCharacterDeviceCode;
  return CodeOf(kReadCodes, failure, 75);
}

WriteError WriteErrorCode(HostFailure failure, bool character_device) {
  // Once the disk is full nothing more gets written: the file is closed at once.
  const bool closes_file = failure == HostFailure::kNoSpace ||
                           failure == HostFailure::kFileTooBig ||
                           failure == HostFailure::kShortWrite;
  if (character_device) return {kCharacterDeviceCode, closes_file};
  return {CodeOf(kWriteCodes, failure, 75), closes_file};
}

ErrorCode CurrentErrorCode() { return current_code; }

void ClearErrorCode() { current_code = 0; }

ByteString ErrorText(ErrorCode code) {
  if (code == 0) return {};
  return ByteString(MessageOf(code));
}

ByteString ReportLine(ErrorCode code) {
  // Digits only: no sign, no blank, no leading zeros.
  const int magnitude = code < 0 ? -code : code;
  std::string line = "Error " + std::to_string(magnitude) + ": ";
  line += MessageOf(code);
  return ByteString(line);
}

void Fail(ErrorCode code, std::source_location where) {
  current_code = code;
  if (open_guards > 0) throw Failure{};
  EndAfterUnguardedFailure(code, where);
}

ContinueOnError::ContinueOnError() {
  current_code = 0;
  ++open_guards;
}

ContinueOnError::~ContinueOnError() { --open_guards; }

LocalFailureHandler::LocalFailureHandler() {
  current_code = 0;
  ++open_guards;
}

LocalFailureHandler::~LocalFailureHandler() {
  if (!running_) --open_guards;
}

void LocalFailureHandler::Enter() {
  // While the handler's own steps run, a failure goes to an outer guard.
  running_ = true;
  --open_guards;
}

}  // namespace io
