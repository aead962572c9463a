/*
 * Polls a condition by sleeping between checks, against a monotonic deadline that wall-clock
 * changes cannot move.
 */
#include "test_support/wait.h"

#include <thread>

namespace test_support {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Tested only after `done` fails, so even a zero limit asks at least once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace test_support
