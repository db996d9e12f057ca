#pragma once
// A log line for a cause that a client can repeat at will (a refusal, a dropped connection):
// written at most once a second, saying how often the cause came up since the line before. The
// counts in ServiceStats stay exact; this only keeps a flood from flooding the log too.

#include <chrono>
#include <cstdint>
#include <utility>

namespace bb::service {

class LogLimiter {
 public:
  // Notes one occurrence at `now`. When a line is due, how many occurrences it reports (this one
  // included, and those noted since the last line); otherwise 0, and no line is written.
  std::uint64_t note(std::chrono::steady_clock::time_point now) {
    ++unreported_;
    if (written_ && now - last_line_ < std::chrono::seconds(1)) return 0;
    written_ = true;
    last_line_ = now;
    return std::exchange(unreported_, 0);
  }

 private:
  bool written_ = false;
  std::chrono::steady_clock::time_point last_line_{};
  std::uint64_t unreported_ = 0;
};

}  // namespace bb::service
