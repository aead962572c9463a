#include "io/errors.h"

#include <gtest/gtest.h>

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

TEST(ErrorTextTest, ACodeWithoutARowIsUnprintableAndZeroHasNoText) {
  for (const ErrorCode code : std::vector<ErrorCode>{1, 6, 60, 100, 254, 256, 32767, -1, -53}) {
    EXPECT_EQ(ErrorText(code), ByteString("Unprintable error")) << code;
  }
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
  EXPECT_EQ(ReportLine(-53), ByteString("Error 53: Unprintable error"));
}

struct MappingRow {
  HostFailure failure;
  ErrorCode input_open;
  ErrorCode output_open;
  ErrorCode read;
  WriteError write;
};

// Every kind against every operation; a character device reads and writes with 57.
TEST(HostFailureCodesTest, EachKindMapsToItsCodePerOperation) {
  const std::vector<MappingRow> rows = {
      {HostFailure::kNotFound, 53, 76, 75, {75, false}},
      {HostFailure::kPathNotFound, 76, 76, 75, {75, false}},
      {HostFailure::kAccessDenied, 75, 75, 75, {75, false}},
      {HostFailure::kIsDirectory, 75, 75, 75, {75, false}},
      {HostFailure::kTooManyFiles, 67, 67, 75, {75, false}},
      {HostFailure::kNameTooLong, 64, 64, 75, {75, false}},
      {HostFailure::kNoDevice, 68, 67, 75, {75, false}},
      {HostFailure::kIo, 57, 67, 57, {57, false}},
      {HostFailure::kReadOnly, 53, 70, 75, {70, false}},
      {HostFailure::kBusy, 53, 70, 75, {75, false}},
      {HostFailure::kNoSpace, 53, 67, 75, {61, true}},
      {HostFailure::kFileTooBig, 53, 67, 75, {61, true}},
      {HostFailure::kBrokenPipe, 53, 67, 75, {57, false}},
      {HostFailure::kShortWrite, 53, 67, 75, {61, true}},
      {HostFailure::kLocked, 70, 70, 70, {70, false}},
      {HostFailure::kBadName, 64, 64, 75, {75, false}},
      {HostFailure::kNoDrive, 68, 68, 75, {75, false}},
      {HostFailure::kNotReady, 71, 71, 71, {71, false}},
      {HostFailure::kBadMedia, 72, 72, 72, {72, false}},
      {HostFailure::kWriteFault, 53, 67, 75, {25, false}},
      {HostFailure::kOther, 53, 67, 75, {75, false}},
  };
  for (const MappingRow& row : rows) {
    const int kind = static_cast<int>(row.failure);
    EXPECT_EQ(InputOpenErrorCode(row.failure), row.input_open) << kind;
    EXPECT_EQ(OutputOpenErrorCode(row.failure), row.output_open) << kind;
    EXPECT_EQ(ReadErrorCode(row.failure, false), row.read) << kind;
    EXPECT_EQ(ReadErrorCode(row.failure, true), 57) << kind;
    EXPECT_EQ(WriteErrorCode(row.failure, false), row.write) << kind;
    EXPECT_EQ(WriteErrorCode(row.failure, true), (WriteError{57, row.write.closes_file})) << kind;
  }
}

// The guard rules, on failures made directly with Fail.

TEST(ContinueOnErrorTest, AFailingStepIsAbandonedAndTheNextStepRuns) {
  ContinueOnError step;
  std::vector<std::string> done;
  int value = 1;
  step([&] {
    done.push_back("first");
    Fail(53);
    value = 2;  // abandoned
    done.push_back("not reached");
  });
  EXPECT_EQ(CurrentErrorCode(), 53);
  EXPECT_EQ(value, 1);
  step([&] { done.push_back("second"); });
  EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(CurrentErrorCode(), 53);  // a later success does not clear it
  step([] { Fail(62); });
  EXPECT_EQ(CurrentErrorCode(), 62);  // a later failure replaces it
}

TEST(ContinueOnErrorTest, EnteringTheModeClearsTheCode) {
  ContinueOnError outer;
  outer([] { Fail(61); });
  ASSERT_EQ(CurrentErrorCode(), 61);
  {
    ContinueOnError inner;
    EXPECT_EQ(CurrentErrorCode(), 0);
  }
  EXPECT_EQ(CurrentErrorCode(), 0);
}

// A procedure without a guard of its own, called from a guarded step.
void Unguarded(std::vector<std::string>& done) {
  done.push_back("callee");
  Fail(57);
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
  EXPECT_EQ(done, (std::vector<std::string>{"callee", "next step"}));
  EXPECT_EQ(CurrentErrorCode(), 57);
}

// A procedure in the form of the driver's existence test.
bool Exists(bool fails, ErrorCode& code_in_handler) {
  LocalFailureHandler handler;
  try {
    if (fails) Fail(53);
    return true;
  } catch (const Failure&) {
    handler.Enter();
    code_in_handler = CurrentErrorCode();
    return handler.Return(false);
  }
}

TEST(LocalFailureHandlerTest, AFailureJumpsToTheHandlerWhoseReturnClearsTheCode) {
  ContinueOnError step;
  step([] { Fail(61); });
  ErrorCode code_in_handler = 0;
  EXPECT_TRUE(Exists(false, code_in_handler));
  EXPECT_EQ(CurrentErrorCode(), 0);  // installing the handler cleared it
  step([] { Fail(61); });
  EXPECT_FALSE(Exists(true, code_in_handler));
  EXPECT_EQ(code_in_handler, 53);
  EXPECT_EQ(CurrentErrorCode(), 0);
}

TEST(LocalFailureHandlerTest, InstallingTheHandlerClearsTheCode) {
  ContinueOnError step;
  step([] { Fail(61); });
  LocalFailureHandler handler;
  EXPECT_EQ(CurrentErrorCode(), 0);
}

// A failure while the handler runs goes to the guard of a caller.
bool FailsInItsHandler(std::vector<std::string>& done) {
  LocalFailureHandler handler;
  try {
    Fail(53);
  } catch (const Failure&) {
    handler.Enter();
    done.push_back("handler");
    Fail(75);
    done.push_back("handler after");
    return handler.Return(false);
  }
  return true;
}

TEST(LocalFailureHandlerTest, AFailureWhileTheHandlerRunsGoesToTheOuterGuard) {
  ContinueOnError step;
  std::vector<std::string> done;
  step([&] {
    FailsInItsHandler(done);
    done.push_back("step after the call");
  });
  EXPECT_EQ(done, std::vector<std::string>{"handler"});
  EXPECT_EQ(CurrentErrorCode(), 75);
  // The abandoned handler no longer takes failures: this one comes to the step too.
  step([] { Fail(62); });
  EXPECT_EQ(CurrentErrorCode(), 62);
}

TEST(LocalFailureHandlerTest, AnInnerHandlerTakesItsFailuresBeforeAnOuterMode) {
  ContinueOnError step;
  ErrorCode code_in_handler = 0;
  bool result = true;
  step([&] { result = Exists(true, code_in_handler); });
  EXPECT_FALSE(result);
  EXPECT_EQ(code_in_handler, 53);
  EXPECT_EQ(CurrentErrorCode(), 0);
}

}  // namespace
}  // namespace io
