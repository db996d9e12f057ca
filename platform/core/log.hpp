#pragma once
// The log. Fixed diagnostic lines are written with log_info exactly as given; failures that
// matter to a host use log_error. Tests read lines back through LogCapture.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bb {

enum class LogLevel { debug, info, warn, error };

void log_debug(std::string_view line);
void log_info(std::string_view line);
void log_warn(std::string_view line);
void log_error(std::string_view line);
void set_log_level(LogLevel min_level);  // what reaches the console; captures see everything

// The shortest decimal text that reads back as `v` ("0.5", "3", "1e-05", "1500000"): the plain or
// the scientific form, whichever is shorter, the plain one on a tie. How str() writes numbers.
std::string shortest_decimal(double v);

// Builds a line from pieces: log_info(str("Load:", 3)).
template <class... A>
std::string str(const A&... parts);

// Holds one cause of log lines to at most one a second (steady clock), so that a flood of the
// same fault (a hostile peer's messages, a disk that refuses every write) writes a line a second
// instead of one per event. Keep one per cause; not shared between threads.
//   if (limit.allow()) log_warn(str("...", limit.held_back(), " more like it since the last line"));
class LogLimiter {
 public:
  explicit LogLimiter(double interval_seconds = 1.0) : interval_(interval_seconds) {}
  // True when a line may be written now; false (and counted) while the last one is more recent
  // than the interval.
  bool allow();
  // Events held back between the line before and the one allow() last let through.
  std::uint64_t held_back() const { return held_back_; }

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> interval_;
  std::optional<Clock::time_point> last_;
  std::uint64_t holding_ = 0;
  std::uint64_t held_back_ = 0;
};

// Collects every line logged from any thread while it lives. For tests.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const;
  bool contains(std::string_view text) const;            // a line exactly equal to text
  bool contains_substring(std::string_view text) const;  // a line containing text
  std::size_t count(std::string_view text) const;        // lines exactly equal to text
  void clear();

 private:
  friend void write_log(LogLevel, std::string_view);
  void add(LogLevel level, std::string_view text);
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

void write_log(LogLevel level, std::string_view line);

namespace detail {
void append(std::string& s, std::string_view v);
void append(std::string& s, const char* v);
void append(std::string& s, const std::string& v);
void append(std::string& s, char v);
void append(std::string& s, bool v);
void append(std::string& s, int v);
void append(std::string& s, long v);
void append(std::string& s, long long v);
void append(std::string& s, unsigned v);
void append(std::string& s, unsigned long v);
void append(std::string& s, unsigned long long v);
void append(std::string& s, float v);
void append(std::string& s, double v);
}  // namespace detail

template <class... A>
std::string str(const A&... parts) {
  std::string s;
  (detail::append(s, parts), ...);
  return s;
}

}  // namespace bb
