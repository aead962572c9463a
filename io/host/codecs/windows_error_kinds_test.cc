// Windows error numbers through the file layer's code tables: the numbers MS-DOS had give the
// codes its tables give for them, the others the codes of their kind.

#include "io/host/codecs/windows_error_kinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "io/files/failure_codes.h"

namespace io::host::codecs {
namespace {

using files::InputOpenErrorCode;
using files::OutputOpenErrorCode;
using files::ReadErrorCode;
using files::WriteError;
using files::WriteErrorCode;

struct NumberRow {
  std::uint32_t number;
  ErrorCode input_open;
  ErrorCode output_open;
  ErrorCode read;
  WriteError write;
};

// Written out from the codes of the MS-DOS answers: opens (path not found 76, too many files
// 67, access denied 75 or 70 for a sharing or lock violation, file not found 53, a create that
// cannot make its directory entry 67), reads and writes (70 for a sharing or lock violation,
// otherwise 75), critical errors, of an open for output too (write-protected 70, unknown unit
// 68, write fault 25, not ready 71, unknown media 72, any other 57). Then what MS-DOS lacked:
// a full disk is 61 on a write (a file too large for its volume too), a refused or too long
// name 64, a closed pipe 57, a pipe whose every instance is held 70, links that loop 76. A
// number without a row is an access error (75) in every operation, never "File not found" or
// "Too many files".
TEST(WindowsErrorKindsTest, EachNumberGivesTheCodeOfItsAnswerPerOperation) {
  const std::vector<NumberRow> rows = {
      {2, 53, 76, 75, {75, false}},     // file not found (output: only through a broken link)
      {3, 76, 76, 75, {75, false}},     // path not found
      {4, 67, 67, 75, {75, false}},     // too many open files
      {5, 75, 75, 75, {75, false}},     // access denied
      {15, 68, 68, 75, {75, false}},    // invalid drive
      {19, 75, 70, 75, {70, false}},    // write-protected
      {20, 68, 68, 75, {75, false}},    // unknown unit
      {21, 71, 71, 71, {71, false}},    // not ready
      {23, 57, 57, 57, {57, false}},    // CRC error
      {25, 57, 57, 57, {57, false}},    // seek error
      {26, 72, 72, 72, {72, false}},    // unknown media
      {27, 57, 57, 57, {57, false}},    // sector not found
      {28, 57, 57, 57, {57, false}},    // out of paper (a printer: 57 as a character device)
      {29, 75, 75, 75, {25, false}},    // write fault
      {30, 57, 57, 57, {57, false}},    // read fault
      {31, 57, 57, 57, {57, false}},    // general failure
      {32, 70, 70, 70, {70, false}},    // sharing violation
      {33, 70, 70, 70, {70, false}},    // lock violation
      {39, 75, 67, 75, {61, true}},     // disk full (MS-DOS 3: handle disk full)
      {53, 76, 76, 75, {75, false}},    // no such server
      {67, 76, 76, 75, {75, false}},    // no such share
      {80, 75, 75, 75, {75, false}},    // the file exists (a create that only creates)
      {82, 75, 67, 75, {61, true}},     // cannot make the directory entry
      {109, 75, 75, 75, {57, false}},   // broken pipe
      {112, 75, 67, 75, {61, true}},    // disk full
      {123, 64, 64, 75, {75, false}},   // invalid name
      {161, 64, 64, 75, {75, false}},   // bad path name
      {183, 75, 75, 75, {75, false}},   // already exists
      {206, 64, 64, 75, {75, false}},   // name too long
      {223, 75, 75, 75, {61, true}},    // the file too large for the volume: a full disk
      {231, 70, 70, 70, {70, false}},   // every instance of the pipe held: as a sharing violation
      {232, 75, 75, 75, {57, false}},   // the pipe is being closed
      {233, 75, 75, 75, {57, false}},   // no process at the other end of the pipe
      {267, 76, 76, 75, {75, false}},   // a folder of the name is a file
      {1921, 76, 76, 75, {75, false}},  // links that loop: a path that leads nowhere
      // Numbers without a row.
      {0, 75, 75, 75, {75, false}},
      {6, 75, 75, 75, {75, false}},   // invalid handle
      {87, 75, 75, 75, {75, false}},  // invalid parameter
      {0xFFFFFFFF, 75, 75, 75, {75, false}},
  };
  for (const NumberRow& row : rows) {
    const HostFailure failure = FailureOfWindowsError(row.number);
    EXPECT_EQ(InputOpenErrorCode(failure), row.input_open) << row.number;
    EXPECT_EQ(OutputOpenErrorCode(failure), row.output_open) << row.number;
    EXPECT_EQ(ReadErrorCode(failure, false), row.read) << row.number;
    EXPECT_EQ(WriteErrorCode(failure, false), row.write) << row.number;
  }
}

}  // namespace
}  // namespace io::host::codecs
