#ifndef IO_ERRORS_TEST_HELPER_H_
#define IO_ERRORS_TEST_HELPER_H_

// For tests and fuzz targets of the file and console services (they link io themselves): the
// error code that one step leaves. It stands beside the error codes rather than in
// test_support, which includes nothing of the programs' layers.

#include "io/errors.h"

namespace io::testing {

// Runs `step` under continue-on-error mode; the error code it leaves (0 when it succeeded).
template <typename Step>
io::ErrorCode CodeOf(Step&& step) {
  io::ContinueOnError guard;
  guard(step);
  return io::CurrentErrorCode();
}

}  // namespace io::testing

#endif  // IO_ERRORS_TEST_HELPER_H_
