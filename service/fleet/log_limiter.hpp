#pragma once
// At most one log line a second per cause: what a peer can make happen as often as it likes is
// counted for the metrics and logged only now and then, so a flood costs the log a line a second.
// Used by one thread.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

namespace bb::service {

template <std::size_t Causes>
class LogLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  // Whether a line about `cause` may be written now; if so, the next one waits a second.
  bool allow(std::size_t cause, Clock::time_point now = Clock::now()) {
    if (cause >= Causes) return false;
    if (written_[cause] && now - *written_[cause] < std::chrono::seconds(1)) return false;
    written_[cause] = now;
    return true;
  }

 private:
  std::array<std::optional<Clock::time_point>, Causes> written_{};
};

}  // namespace bb::service
