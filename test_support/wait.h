#ifndef TEST_SUPPORT_WAIT_H_
#define TEST_SUPPORT_WAIT_H_

#include <chrono>
#include <functional>

namespace test_support {

// How long a wait lasts before a test takes it for a hang. Every wait of the tests normally
// ends in milliseconds; the limit is only there so that a hang fails a test instead of stopping
// the suite.
inline constexpr std::chrono::milliseconds kHangLimit = std::chrono::seconds(60);

// Asks `done` every few milliseconds until it holds; false when `limit` passes first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kHangLimit);

}  // namespace test_support

#endif  // TEST_SUPPORT_WAIT_H_
