#ifndef TEST_SUPPORT_ERROR_CODE_H_
#define TEST_SUPPORT_ERROR_CODE_H_

// For tests and fuzz targets of the file and console services (they link io themselves): the
// error code that one step leaves.

#include "io/errors.h"

namespace test_support {

// Runs `step` under continue-on-error mode; the error code it leaves (0 when it succeeded).
template <typename Step>
io::ErrorCode CodeOf(Step&& step) {
  io::ContinueOnError guard;
  guard(step);
  return io::CurrentErrorCode();
}

}  // namespace test_support

#endif  // TEST_SUPPORT_ERROR_CODE_H_
