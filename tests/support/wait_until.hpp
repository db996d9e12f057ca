#pragma once
// Waiting in a test for what happens elsewhere: on another thread, in another process, at the far
// end of a loopback connection. Every wait of the suite goes through this one rule: a condition
// checked until it holds, an explicit time-out of wall time, and on failure a message saying what
// was awaited and for how long.
//
//   ASSERT_TRUE(wait_until([&] { return server.ready(); }, 5s, "the server is ready"));
//
// Between two checks it sleeps a few milliseconds, or runs `between` when the test itself must
// drive what it waits on (a device's next frame, a client's next service of its host).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>

namespace bb::test {

using namespace std::chrono_literals;

// Checked once more after the time is up, so a condition that comes true during the last pause
// still counts.
::testing::AssertionResult wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                                      std::string_view what = "the condition",
                                      const std::function<void()>& between = {});

}  // namespace bb::test
