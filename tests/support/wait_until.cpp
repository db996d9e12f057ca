/*
 * Polls the condition on the calling thread until it holds or the deadline passes, and turns the
 * outcome into a GoogleTest assertion result.
 */
#include "tests/support/wait_until.hpp"

#include <thread>

namespace bb::test {

::testing::AssertionResult wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                                      std::string_view what, const std::function<void()>& between) {
  // Taken from the steady clock, so setting the system time cannot move the deadline.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << "waited " << timeout.count() << " ms for " << what;
    if (between)
      between();
    else
      std::this_thread::sleep_for(5ms);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace bb::test
