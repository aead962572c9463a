/*
 * Checks how an error code becomes text and a report line, then how a raised failure moves through
 * guards. One table of codes and texts drives the lookup, named-code and report-line tests. The
 * guard tests raise failures with Fail inside a ContinueOnError step or a WithLocalFailureHandler
 * body, then look at which statements ran and at CurrentErrorCode. That code outlives the step or
 * call that set it, so the order of the calls within a test matters.
 */
#include "io/errors.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/byte_string_test_helper.h"

namespace io {
namespace {

struct Row {
  ErrorCode code;
  std::string text;
};

const std::vector<Row>& MessageRows() {
  // Built once and kept for the whole run, so the returned reference stays valid. The order of the
  // rows matters: the named codes are compared with them by index.
  static const std::vector<Row> rows = {
      {5, "Illegal function call"},    {7, "Out of memory"},       {14, "Out of string space"},
      {24, "Device timeout"},          {25, "Device fault"},       {27, "Out of paper"},
      {52, "Bad file name or number"}, {53, "File not found"},     {54, "Bad file mode"},
      {55, "File already open"},       {57, "Device I/O error"},   {61, "Disk full"},
      {62, "Input past end of file"},  {63, "Bad record number"},  {64, "Bad file name"},
      {67, "Too many files"},          {68, "Device unavailable"}, {70, "Permission denied"},
      {71, "Disk not ready"},          {72, "Disk-media error"},   {75, "Path/File access error"},
      {76, "Path not found"},          {80, "Feature removed"},    {255, "Unprintable error"},
  };
  return rows;
}

TEST(ErrorTextTest, EveryRowHasItsText) {
  for (const Row& row : MessageRows()) {
    EXPECT_EQ(ErrorText(row.code), ByteString(row.text)) << row.code;
  }
}

// The named codes: each is the number of its message text.
TEST(ErrorTextTest, EachNamedCodeIsTheNumberOfItsText) {
  // Must list the codes in the order of MessageRows, since entry i is checked against row i. A new
  // row there needs its entry at the same place here.
  const Row named[] = {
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
  };
  // Stops the test when the lengths differ, because the loop below would otherwise index past the
  // end of the shorter table or leave rows unchecked.
  ASSERT_EQ(std::size(named), MessageRows().size());
  for (std::size_t i = 0; i < std::size(named); ++i) {
    EXPECT_EQ(named[i].code, MessageRows()[i].code) << named[i].text;
    EXPECT_EQ(named[i].text, MessageRows()[i].text) << named[i].code;
  }
}

TEST(ErrorTextTest, ACodeWithoutARowIsUnprintableAndZeroHasNoText) {
  // Takes codes from the gaps between rows (6 lies between 5 and 7), from both sides of 255, and
  // below zero. With -53 it shows that a negative code does not find the text of 53.
  for (const ErrorCode code : std::vector<ErrorCode>{1, 6, 60, 100, 254, 256, 32767, -1, -53}) {
    EXPECT_EQ(ErrorText(code), ByteString("Unprintable error")) << code;
  }
  // Zero gives an empty text, not the fallback that other codes without a row get.
  EXPECT_EQ(ErrorText(0), ByteString());
}

TEST(ReportLineTest, EveryRowGivesItsLine) {
  for (const Row& row : MessageRows()) {
    EXPECT_EQ(ReportLine(row.code),
              ByteString("Error " + std::to_string(row.code) + ": " + row.text));
  }
  EXPECT_EQ(ReportLine(53), ByteString("Error 53: File not found"));
  EXPECT_EQ(ReportLine(5), ByteString("Error 5: Illegal function call"));
}

TEST(ReportLineTest, CodesWithoutARowAndNoSignOrPadding) {
  EXPECT_EQ(ReportLine(60), ByteString("Error 60: Unprintable error"));
  EXPECT_EQ(ReportLine(100), ByteString("Error 100: Unprintable error"));
  EXPECT_EQ(ReportLine(1), ByteString("Error 1: Unprintable error"));
  EXPECT_EQ(ReportLine(32767), ByteString("Error 32767: Unprintable error"));
  // The number loses its sign but the text is still that of -53, which has no row; looking up 53
  // would have given "File not found".
  EXPECT_EQ(ReportLine(-53), ByteString("Error 53: Unprintable error"));
}

// The guard rules, on failures made directly with Fail.

TEST(ContinueOnErrorTest, AStepGivesItsValueOnlyWhenItSucceeded) {
  ContinueOnError step;
  EXPECT_EQ(step([] { return 42; }), std::optional<int>(42));
  // The return type is spelled out because the body has no return statement from which int could
  // be deduced.
  EXPECT_EQ(step([]() -> int { Fail(kBadFileMode); }), std::nullopt);
  EXPECT_EQ(CurrentErrorCode(), kBadFileMode);
}

TEST(ContinueOnErrorTest, AFailingStepIsAbandonedAndTheNextStepRuns) {
  ContinueOnError step;
  std::vector<std::string> done;
  int value = 1;
  // The step captures by reference, so what it did before the failure stays visible: "first"
  // remains in the list, and nothing is rolled back.
  step([&] {
    done.push_back("first");
    Fail(kFileNotFound);
    value = 2;  // abandoned
    done.push_back("not reached");
  });
  EXPECT_EQ(CurrentErrorCode(), kFileNotFound);
  EXPECT_EQ(value, 1);
  step([&] { done.push_back("second"); });
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(CurrentErrorCode(), kFileNotFound);  // a later success does not clear it
  step([] { Fail(kInputPastEndOfFile); });
  EXPECT_EQ(CurrentErrorCode(), kInputPastEndOfFile);  // a later failure replaces it
}

TEST(ContinueOnErrorTest, EnteringTheModeClearsTheCode) {
  ContinueOnError outer;
  outer([] { Fail(kDiskFull); });
  // The code must be nonzero here, or finding 0 inside the inner scope would prove nothing.
  ASSERT_EQ(CurrentErrorCode(), kDiskFull);
  {
    ContinueOnError inner;
    EXPECT_EQ(CurrentErrorCode(), 0);
  }
  // Leaving the inner scope does not bring back the code that the outer step had set.
  EXPECT_EQ(CurrentErrorCode(), 0);
}

// A procedure without a guard of its own, called from a guarded step.
void Unguarded(std::vector<std::string>& done) {
  done.push_back("callee");
  Fail(kDeviceIoError);
  done.push_back("callee after");
}

TEST(ContinueOnErrorTest, AFailureInACalleeAbandonsTheCallerStep) {
  ContinueOnError step;
  std::vector<std::string> done;
  step([&] {
    Unguarded(done);
    done.push_back("step after the call");
  });
  step([&] { done.push_back("next step"); });
  // Neither "callee after" nor "step after the call" is there: the failure left both the callee
  // and the step that called it.
  EXPECT_EQ(done, (std::vector<std::string>{"callee", "next step"}));
  EXPECT_EQ(CurrentErrorCode(), kDeviceIoError);
}

// A procedure in the form of the driver's existence test.
bool Exists(bool fails, ErrorCode& code_in_handler) {
  // The result is that of the body when it finishes, or that of the handler when the body fails.
  return WithLocalFailureHandler(
      [&] {
        if (fails) Fail(kFileNotFound);
        return true;
      },
      [&] {
        // Saved while the handler runs, since the code is back to 0 once the handler has returned.
        code_in_handler = CurrentErrorCode();
        return false;
      });
}

TEST(LocalFailureHandlerTest, AFailureJumpsToTheHandlerWhoseReturnClearsTheCode) {
  ContinueOnError step;
  step([] { Fail(kDiskFull); });
  ErrorCode code_in_handler = 0;
  EXPECT_TRUE(Exists(false, code_in_handler));
  EXPECT_EQ(CurrentErrorCode(), 0);  // installing the handler cleared it
  step([] { Fail(kDiskFull); });
  EXPECT_FALSE(Exists(true, code_in_handler));
  EXPECT_EQ(code_in_handler, kFileNotFound);
  EXPECT_EQ(CurrentErrorCode(), 0);
}

TEST(LocalFailureHandlerTest, InstallingTheHandlerClearsTheCode) {
  ContinueOnError step;
  step([] { Fail(kDiskFull); });
  WithLocalFailureHandler(
      [] {
        // Tested inside the body to show that the code is cleared before the body starts, not just
        // by the time the call ends.
        EXPECT_EQ(CurrentErrorCode(), 0);
        return 0;
      },
      [] { return 0; });
}

// A failure while the handler runs goes to the guard of a caller.
bool FailsInItsHandler(std::vector<std::string>& done) {
  return WithLocalFailureHandler(
      [] {
        Fail(kFileNotFound);
        return true;
      },
      [&] {
        done.push_back("handler");
        // This second failure leaves the handler at once, so the function returns no value and its
        // caller is abandoned too.
        Fail(kPathFileAccessError);
        done.push_back("handler after");
        return false;
      });
}

TEST(LocalFailureHandlerTest, AFailureWhileTheHandlerRunsGoesToTheOuterGuard) {
  ContinueOnError step;
  std::vector<std::string> done;
  step([&] {
    FailsInItsHandler(done);
    done.push_back("step after the call");
  });
  // A single "handler" shows that the second failure did not enter the same handler again.
  EXPECT_EQ(done, std::vector<std::string>{"handler"});
  EXPECT_EQ(CurrentErrorCode(), kPathFileAccessError);
  // The abandoned handler no longer takes failures: this one comes to the step too.
  step([] { Fail(kInputPastEndOfFile); });
  EXPECT_EQ(CurrentErrorCode(), kInputPastEndOfFile);
}

TEST(LocalFailureHandlerTest, AnInnerHandlerTakesItsFailuresBeforeAnOuterMode) {
  ContinueOnError step;
  ErrorCode code_in_handler = 0;
  // Starts as true so that false can only come from the handler's return: had the failure reached
  // the step instead, the assignment would have been skipped.
  bool result = true;
  step([&] { result = Exists(true, code_in_handler); });
  EXPECT_FALSE(result);
  EXPECT_EQ(code_in_handler, kFileNotFound);
  EXPECT_EQ(CurrentErrorCode(), 0);
}

}  // namespace
}  // namespace io
