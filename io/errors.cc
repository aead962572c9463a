#include "io/errors.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace io {
namespace {

ErrorCode current_code = 0;

// Guards that can take a failure now: continue-on-error modes, and local failure handlers
// whose failure path is not running.
int open_guards = 0;

// Guarded steps running: steps of continue-on-error modes and bodies of local failure handlers.
int guarded_steps = 0;

// The innermost ProcedureMark alive.
const ProcedureMark* innermost_mark = nullptr;

// What ends the run after an unguarded failure (SetUnguardedFailureHandler).
UnguardedFailureHandler unguarded_failure_handler = nullptr;

struct MessageRow {
  ErrorCode code;
  std::string_view text;
};

// The rows these programs can need; a code without a row takes the text of row 255.
// clang-format off
constexpr std::array<MessageRow, 24> kMessages = {{
    {kIllegalFunctionCall, "Illegal function call"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
    {kFeatureRemoved, "Feature removed"},
    {kUnprintableError, "Unprintable error"},
}};
// clang-format on

std::string_view MessageOf(ErrorCode code) {
  for (const MessageRow& row : kMessages) {
    if (row.code == code) return row.text;
  }
  return kMessages.back().text;
}

}  // namespace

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
  if (unguarded_failure_handler != nullptr) unguarded_failure_handler(code, where);
  std::exit(255);
}

void SetUnguardedFailureHandler(UnguardedFailureHandler handler) {
  unguarded_failure_handler = handler;
}

ProcedureMark::ProcedureMark(std::source_location where) : where_(where), outer_(innermost_mark) {
  innermost_mark = this;
}

ProcedureMark::~ProcedureMark() { innermost_mark = outer_; }

std::source_location ProcedureMark::Innermost() {
  return innermost_mark != nullptr ? innermost_mark->where_ : std::source_location::current();
}

namespace internal {

GuardedStep::GuardedStep() { ++guarded_steps; }

GuardedStep::~GuardedStep() { --guarded_steps; }

bool InGuardedStep() { return guarded_steps > 0; }

void TakeExhaustedMemory() { current_code = kOutOfMemory; }

GuardScope::GuardScope() {
  current_code = 0;
  ++open_guards;
}

void GuardScope::Close() {
  if (!open_) return;
  open_ = false;
  --open_guards;
}

}  // namespace internal

}  // namespace io
