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

// Sets the code to 0. For the events of the table above only: a handler's return, the program end.
void ClearErrorCode();

// The fixed message text of `code`: empty for 0, "Unprintable error" for a code without a row.
ByteString ErrorText(ErrorCode code);

// "Error ", the code's decimal digits, ": ", and ErrorText(code). REQUIRES: code != 0.
ByteString ReportLine(ErrorCode code);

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
