#ifndef IO_ERRORS_H_
#define IO_ERRORS_H_

#include <cstdint>
#include <source_location>

#include "io/byte_string.h"

namespace io {

// The current error code: one value for the whole run. 0 means no error is pending. A failing
// operation stores its code here, replacing any earlier one; a later step that succeeds does
// not clear it. Only these events change it:
//   an operation fails with code c                   -> c (also when a guard takes the failure)
//   ContinueOnError or LocalFailureHandler is made   -> 0
//   LocalFailureHandler::Return                      -> 0
//   the program end                                  -> 0
using ErrorCode = std::int16_t;

ErrorCode CurrentErrorCode();

// Sets the code to 0. For the events of the table above only: a handler's return, the program
// end.
void ClearErrorCode();

// The fixed message text of `code`: empty for 0, "Unprintable error" for a code without a row.
ByteString ErrorText(ErrorCode code);

// "Error ", the code's decimal digits, ": ", and ErrorText(code). REQUIRES: code != 0.
ByteString ReportLine(ErrorCode code);

// What went wrong in a call to the host, by kind. The host names the kind; the file layer turns
// it into an error code with the function of the operation that failed.
enum class HostFailure : std::uint8_t {
  kNotFound,      // no such file, in a directory that exists
  kPathNotFound,  // a directory of the name is missing or is not one, or links loop
  kAccessDenied,  // no permission
  kIsDirectory,   // the name is a directory
  kTooManyFiles,  // no more handles, for the process or the system
  kNameTooLong,   // the name or one of its components
  kNoDevice,      // the device behind the name is not there
  kIo,            // the device failed
  kReadOnly,      // the file system is read-only
  kBusy,          // the file is a program that is running
  kNoSpace,       // the disk or the quota is full
  kFileTooBig,    // the file reached the largest size allowed
  kBrokenPipe,    // nothing reads the other end
  kShortWrite,    // a write wrote nothing and gave no reason
  kLocked,        // another program holds the file, or the part of it, under a sharing lock
  kBadName,       // the host does not accept the name as it is written
  kNoDrive,       // the drive of the name does not exist
  kNotReady,      // the drive is not ready (no disk in it)
  kBadMedia,      // the disk in the drive is of an unknown kind
  kWriteFault,    // the device failed to write
  kOther,
};

// The error code of a failed open for input (also of ProbeFile): not found 53, path not found
// 76, no access or a directory 75, too many files 67, a name too long or not accepted 64, no
// device or no drive 68, the device failed 57, locked 70, not ready 71, unknown media 72, any
// other 53.
ErrorCode InputOpenErrorCode(HostFailure failure);

// The error code of a failed open or create for output: not found (through a link into a
// missing folder) or path not found 76, no access or a directory 75, read-only, a running
// program or locked 70, no space (at the create) or too many files 67, a name too long or not
// accepted 64, no drive 68, not ready 71, unknown media 72, any other 67.
ErrorCode OutputOpenErrorCode(HostFailure failure);

// The error code of a failed read: the device failed 57, locked 70, not ready 71, unknown media
// 72, any other 75; on a character device always 57.
ErrorCode ReadErrorCode(HostFailure failure, bool character_device);

// The error code of a failed write-out, cut or close: no space, too big or a short write 61,
// the device failed or a broken pipe 57, read-only or locked 70, not ready 71, unknown media
// 72, a write fault 25, any other 75; on a character device always 57. And whether the file is closed and its number freed at once: after no space, too
// big or a short write, since nothing more can be written to it.
struct WriteError {
  ErrorCode code;
  bool closes_file;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};
WriteError WriteErrorCode(HostFailure failure, bool character_device);

// How a failure reaches its guard. Thrown by Fail only, caught only by the two guards.
struct Failure final {};

// A failing operation: stores `code` as the current error code, then hands the failure to the
// innermost guard that can take it (throws Failure). With no such guard this is an unguarded
// failure: the message with a suffix naming the place of the failure, every file closed, the
// console restored (with the exit pause when both sides are the terminal), exit status 255.
[[noreturn]] void Fail(ErrorCode code,
                       std::source_location where = std::source_location::current());

// Continue-on-error mode for the rest of one procedure call. Making it clears the code to 0.
// Each step runs through operator(): a failure inside a step abandons the rest of that step
// where it failed (a value it would have stored is not stored), and execution goes on after
// the step; the code stays until an event of the table above changes it.
//
//   ContinueOnError step;
//   step([&] { OpenFile(name, number, kDefaultRecordLength, FileMode::kInput); });
//   if (CurrentErrorCode() != 0) ...
class ContinueOnError final {
 public:
  ContinueOnError();
  ~ContinueOnError();
  ContinueOnError(const ContinueOnError&) = delete;
  ContinueOnError& operator=(const ContinueOnError&) = delete;

  template <typename Step>
  void operator()(Step&& step) {
    try {
      step();
    } catch (const Failure&) {
    }
  }
};

// A local failure handler for the rest of one procedure call. Making it clears the code to 0.
// A failure in the guarded steps jumps to the handler's steps (a catch of Failure), which
// start with Enter(): while the handler runs, a failure goes to an outer guard instead.
// Return(result) ends the handler, clears the code to 0 and gives back the result.
//
//   LocalFailureHandler handler;
//   try {
//     ...guarded steps...
//     return true;
//   } catch (const Failure&) {
//     handler.Enter();
//     return handler.Return(false);
//   }
class LocalFailureHandler final {
 public:
  LocalFailureHandler();
  ~LocalFailureHandler();
  LocalFailureHandler(const LocalFailureHandler&) = delete;
  LocalFailureHandler& operator=(const LocalFailureHandler&) = delete;

  void Enter();

  template <typename Result>
  Result Return(Result result) {
    ClearErrorCode();
    return result;
  }

 private:
  bool running_ = false;
};

}  // namespace io

#endif  // IO_ERRORS_H_
