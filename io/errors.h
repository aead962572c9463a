#ifndef IO_ERRORS_H_
#define IO_ERRORS_H_

#include <cstdint>
#include <new>
#include <optional>
#include <source_location>
#include <type_traits>

#include "io/byte_string.h"

namespace io {

// The current error code: one value for the whole run. 0 means no error is pending. A failing
// operation stores its code here, replacing any earlier one; a later step that succeeds does
// not clear it. Only these events change it:
//   an operation fails with code c                   -> c (also when a guard takes the failure)
//   ContinueOnError is made                          -> 0
//   WithLocalFailureHandler starts                   -> 0
//   WithLocalFailureHandler's failure path returns   -> 0
//   the end of the run                               -> 0
using ErrorCode = std::int16_t;

// The codes these programs can report, named by their message texts (ErrorText).
inline constexpr ErrorCode kIllegalFunctionCall = 5;
inline constexpr ErrorCode kOutOfMemory = 7;
inline constexpr ErrorCode kOutOfStringSpace = 14;
inline constexpr ErrorCode kDeviceTimeout = 24;
inline constexpr ErrorCode kDeviceFault = 25;
inline constexpr ErrorCode kOutOfPaper = 27;
inline constexpr ErrorCode kBadFileNameOrNumber = 52;
inline constexpr ErrorCode kFileNotFound = 53;
inline constexpr ErrorCode kBadFileMode = 54;
inline constexpr ErrorCode kFileAlreadyOpen = 55;
inline constexpr ErrorCode kDeviceIoError = 57;
inline constexpr ErrorCode kDiskFull = 61;
inline constexpr ErrorCode kInputPastEndOfFile = 62;
inline constexpr ErrorCode kBadRecordNumber = 63;
inline constexpr ErrorCode kBadFileName = 64;
inline constexpr ErrorCode kTooManyFiles = 67;
inline constexpr ErrorCode kDeviceUnavailable = 68;
inline constexpr ErrorCode kPermissionDenied = 70;
inline constexpr ErrorCode kDiskNotReady = 71;
inline constexpr ErrorCode kDiskMediaError = 72;
inline constexpr ErrorCode kPathFileAccessError = 75;
inline constexpr ErrorCode kPathNotFound = 76;
inline constexpr ErrorCode kFeatureRemoved = 80;
inline constexpr ErrorCode kUnprintableError = 255;

ErrorCode CurrentErrorCode();

// Sets the code to 0. For the events of the table above only: a handler's return, the end of
// the run.
void ClearErrorCode();

// The fixed message text of `code`: empty for 0, "Unprintable error" for a code without a row.
ByteString ErrorText(ErrorCode code);

// "Error ", the code's decimal digits, ": ", and ErrorText(code). REQUIRES: code != 0.
ByteString ReportLine(ErrorCode code);

// How a failure reaches its guard. Thrown by Fail only, caught only by the guards.
struct Failure final {};

// A failing operation: stores `code` as the current error code, then hands the failure to the
// innermost guard that can take it (throws Failure). With no such guard this is an unguarded
// failure, which ends the run through the handler that the run installed
// (SetUnguardedFailureHandler; RunProgram's, io/program.h, reports the message with a suffix
// naming the place of the failure, closes every file, restores the console, with the exit pause
// when both sides are the terminal, and exits with status 255). With none installed the process
// ends with status 255 and no report.
//
// Exhausted memory after the start of the run is a failing operation with code 7 in the same
// way: an allocation that fails inside a guard throws std::bad_alloc, which the guards take as
// that failure; outside the guards it is the unguarded failure at the place of the innermost
// ProcedureMark (RunProgram, io/program.h).
[[noreturn]] void Fail(ErrorCode code,
                       std::source_location where = std::source_location::current());

// What ends the run after an unguarded failure of `code` at `where`. It does not return.
using UnguardedFailureHandler = void (*)(ErrorCode code, const std::source_location& where);

// Installs the handler of unguarded failures for the rest of the run: the layer that frames the
// run (RunProgram) hands it down here, so that this layer never calls up to it.
void SetUnguardedFailureHandler(UnguardedFailureHandler handler);

// Marks a procedure of the system while it runs, for the one failure whose place no Fail call
// names: memory exhausted outside the guards, whose report names the innermost mark alive (its
// module and the line where it was made). Marks live on the stack and nest.
class [[nodiscard]] ProcedureMark final {
 public:
  explicit ProcedureMark(std::source_location where = std::source_location::current());
  ~ProcedureMark();
  ProcedureMark(const ProcedureMark&) = delete;
  ProcedureMark& operator=(const ProcedureMark&) = delete;

  // The place of the innermost mark alive (of this function's own line when there is none).
  static std::source_location Innermost();

 private:
  std::source_location where_;
  const ProcedureMark* outer_;
};

namespace internal {

// Counts the guarded steps running (a step of ContinueOnError, the body of
// WithLocalFailureHandler): an exception thrown now reaches a guard's catch.
class [[nodiscard]] GuardedStep final {
 public:
  GuardedStep();
  ~GuardedStep();
  GuardedStep(const GuardedStep&) = delete;
  GuardedStep& operator=(const GuardedStep&) = delete;
};

// Whether a guarded step is running, so that a guard takes a std::bad_alloc thrown now.
bool InGuardedStep();

// A guard took exhausted memory (std::bad_alloc): the failing operation's code 7 is stored.
void TakeExhaustedMemory();

// One open guard, from its making to Close or its end, whichever comes first. Making it clears
// the code to 0. For the two guards below only.
class [[nodiscard]] GuardScope final {
 public:
  GuardScope();
  ~GuardScope() { Close(); }
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;

  // From now on a failure goes to an outer guard.
  void Close();

 private:
  bool open_ = true;
};

}  // namespace internal

// Continue-on-error mode for the rest of one procedure call. Making it clears the code to 0.
// Each step runs through operator(): a failure inside a step abandons the rest of that step
// where it failed, and execution goes on after the step; the code stays until an event of the
// table above changes it. A step that gives a value hands it back only when it succeeded:
// nothing after a failure.
//
//   ContinueOnError step;
//   step([&] { OpenFile(name, number, kDefaultRecordLength, FileMode::kInput); });
//   if (CurrentErrorCode() != 0) ...
//   const std::optional<std::int64_t> length = step([&] { return FileLength(number); });
class ContinueOnError final {
 public:
  ContinueOnError() = default;
  ContinueOnError(const ContinueOnError&) = delete;
  ContinueOnError& operator=(const ContinueOnError&) = delete;

  template <typename Step>
  auto operator()(Step&& step) {
    using Result = decltype(step());
    if constexpr (std::is_void_v<Result>) {
      try {
        const internal::GuardedStep running;
        step();
      } catch (const Failure&) {
      } catch (const std::bad_alloc&) {
        internal::TakeExhaustedMemory();
      }
    } else {
      try {
        const internal::GuardedStep running;
        return std::optional<Result>(step());
      } catch (const Failure&) {
        return std::optional<Result>();
      } catch (const std::bad_alloc&) {
        internal::TakeExhaustedMemory();
        return std::optional<Result>();
      }
    }
  }

 private:
  internal::GuardScope scope_;
};

// A local failure handler for one call of `body`. Starting it clears the code to 0. A failure
// in `body` abandons it and runs `on_failure` instead, with the code of the failure still
// current; while `on_failure` runs, a failure goes to an outer guard. When `on_failure`
// returns, the code is cleared to 0 and its result is the result. Both give the same type.
//
//   const bool exists = WithLocalFailureHandler([&] { ProbeFile(name); return true; },
//                                               [] { return false; });
template <typename Body, typename OnFailure>
auto WithLocalFailureHandler(Body&& body, OnFailure&& on_failure) -> decltype(body()) {
  internal::GuardScope scope;
  try {
    const internal::GuardedStep running;
    return body();
  } catch (const Failure&) {
    scope.Close();
  } catch (const std::bad_alloc&) {
    internal::TakeExhaustedMemory();
    scope.Close();
  }
  auto result = on_failure();
  ClearErrorCode();
  return result;
}

}  // namespace io

#endif  // IO_ERRORS_H_
