/*
 * Runs each listed host failure through the four lookups, for opening input, opening output,
 * reading and writing, and compares the answers with one table of expected codes. The read and
 * write lookups are asked twice, without and with the character device flag; the device answers
 * have no column and are worked out in the loop.
 */
#include "io/files/failure_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace io::files {
namespace {

struct MappingRow {
  HostFailure failure;
  ErrorCode input_open;
  ErrorCode output_open;
  ErrorCode read;
  // Expected for a write that is not to a character device; its closes_file is expected on a
  // device too.
  WriteError write;
};

// Every kind against every operation; a character device reads and writes with 57, but a full
// one (/dev/full) writes with 61.
TEST(HostFailureCodesTest, EachKindMapsToItsCodePerOperation) {
  // Written out by hand, so a kind added to HostFailure goes untested until it gets a row here.
  const std::vector<MappingRow> rows = {
      {HostFailure::kNotFound, 53, 76, 75, {75, false}},
      {HostFailure::kPathNotFound, 76, 76, 75, {75, false}},
      {HostFailure::kAccessDenied, 75, 75, 75, {75, false}},
      {HostFailure::kIsDirectory, 75, 75, 75, {75, false}},
      {HostFailure::kTooManyFiles, 67, 67, 75, {75, false}},
      {HostFailure::kNameTooLong, 64, 64, 75, {75, false}},
      {HostFailure::kNoDevice, 68, 68, 75, {68, false}},
      {HostFailure::kIo, 57, 57, 57, {57, false}},
      {HostFailure::kReadOnly, 75, 70, 75, {70, false}},
      {HostFailure::kBusy, 75, 70, 75, {75, false}},
      {HostFailure::kNoSpace, 75, 67, 75, {61, true}},
      {HostFailure::kFileTooBig, 75, 75, 75, {61, true}},
      {HostFailure::kBrokenPipe, 75, 75, 75, {57, false}},
      {HostFailure::kShortWrite, 75, 75, 75, {61, true}},
      {HostFailure::kLocked, 70, 70, 70, {70, false}},
      {HostFailure::kBadName, 64, 64, 75, {75, false}},
      {HostFailure::kNoDrive, 68, 68, 75, {75, false}},
      {HostFailure::kNotReady, 71, 71, 71, {71, false}},
      {HostFailure::kBadMedia, 72, 72, 72, {72, false}},
      {HostFailure::kWriteFault, 75, 75, 75, {25, false}},
      {HostFailure::kExists, 75, 75, 75, {75, false}},
      // A failure without a row is an access error, never "File not found" or "Too many files".
      {HostFailure::kOther, 75, 75, 75, {75, false}},
  };
  for (const MappingRow& row : rows) {
    // Printed with a mismatch to tell which row failed, since the loop carries on after one.
    const int kind = static_cast<int>(row.failure);
    EXPECT_EQ(InputOpenErrorCode(row.failure), row.input_open) << kind;
    EXPECT_EQ(OutputOpenErrorCode(row.failure), row.output_open) << kind;
    EXPECT_EQ(ReadErrorCode(row.failure, false), row.read) << kind;
    EXPECT_EQ(ReadErrorCode(row.failure, true), kDeviceIoError) << kind;
    EXPECT_EQ(WriteErrorCode(row.failure, false), row.write) << kind;
    const ErrorCode device_write =
        row.failure == HostFailure::kNoSpace ? kDiskFull : kDeviceIoError;
    // A device changes only the code: kShortWrite expects {61, true} off a device and {57, true}
    // on one. The parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(WriteErrorCode(row.failure, true), (WriteError{device_write, row.write.closes_file}))
        << kind;
  }
}

}  // namespace
}  // namespace io::files
