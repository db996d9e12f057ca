/*
 * Sends each log line to a colour console on stderr and to every live LogCapture, and turns values
 * into text for str(). The log_* functions all go through write_log, where the console drops lines
 * below its level while captures receive them all. One shared state, made on first use, holds the
 * console and the list of captures. Its mutex guards that list and each capture's own mutex guards
 * its lines; where both are held, the shared one is taken first.
 */
#include "platform/core/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bb {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
  std::shared_ptr<spdlog::logger> console;
  LogState() {
    console = spdlog::stderr_color_mt("boxbots");
    console->set_pattern("%H:%M:%S.%e %^%l%$ %v");
    console->set_level(spdlog::level::info);
  }
};

// A function-local static is built once, even with several threads, and is ready for code that
// logs during static initialisation.
LogState& state() {
  static LogState s;
  return s;
}

spdlog::level::level_enum to_spdlog(LogLevel l) {
  switch (l) {
    case LogLevel::debug: return spdlog::level::debug;
    case LogLevel::info: return spdlog::level::info;
    case LogLevel::warn: return spdlog::level::warn;
    case LogLevel::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

void write_log(LogLevel level, std::string_view line) {
  LogState& s = state();
  // The line is passed as an argument, not as the format, so braces in it are printed as they are.
  s.console->log(to_spdlog(level), "{}", line);
  // Held during the whole loop, so a capture on another thread cannot finish its destructor while
  // a line is being added to it.
  std::lock_guard lock(s.mutex);
  for (LogCapture* c : s.captures) c->add(level, line);
}

// A refused call leaves last_ alone, so a steady flood still gets a line through each interval.
// With one second, calls at 0, 0.2, 0.5 and 1.1 give true, false, false, true, and held_back() is
// then 2.
bool LogLimiter::allow() {
  const Clock::time_point now = Clock::now();
  if (last_ && now - *last_ < interval_) {
    ++holding_;
    return false;
  }
  last_ = now;
  held_back_ = holding_;
  holding_ = 0;
  return true;
}

void log_debug(std::string_view line) { write_log(LogLevel::debug, line); }
void log_info(std::string_view line) { write_log(LogLevel::info, line); }
void log_warn(std::string_view line) { write_log(LogLevel::warn, line); }
void log_error(std::string_view line) { write_log(LogLevel::error, line); }
void set_log_level(LogLevel min_level) { state().console->set_level(to_spdlog(min_level)); }

LogCapture::LogCapture() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(this);
}

// Leaves the list before the members are destroyed, so write_log never reaches a dead capture.
LogCapture::~LogCapture() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase(s.captures, this);
}

void LogCapture::add(LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.push_back(Line{level, std::string(text)});
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

bool LogCapture::contains_substring(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.text.find(text) != std::string::npos; });
}

std::size_t LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; }));
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string shortest_decimal(double v) {
  // NaN and the infinities have no digits to take apart, so they leave before the search below.
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // The fewest significant digits that read back as the same double (17 always do).
  char sci[40];
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
    if (std::strtod(sci, nullptr) == v) break;
  }
  // Printed again because a search that ends at 17 leaves the 16-digit attempt in the buffer.
  std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
  // sci is [-]d[.ddd]e(+|-)XX: take its digits and exponent apart.
  const std::string_view text(sci);
  const bool negative = text.front() == '-';
  const std::size_t e = text.find('e');
  std::string mantissa;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') mantissa.push_back(c);
  const int exponent = std::atoi(sci + e + 1);
  // printf's scientific form is the standard's: at least two exponent digits.
  const std::string scientific(text);
  // The plain form of the same digits.
  std::string plain = negative ? "-" : "";
  const int n = static_cast<int>(mantissa.size());
  if (exponent < 0) {
    // 0.05 has mantissa "5" and exponent -2, so one zero goes between the point and the digits.
    plain += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
  } else if (exponent + 1 >= n) {
    // A whole number is written out exactly, as wide as its digits and zeros would be.
    char whole[320];
    // 1500000 gives "1500000", which ties with "1.5e+06" at seven characters and wins. The largest
    // double has 309 digits, which fits the buffer.
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
    plain += whole;
  } else {
    // 12.5 has mantissa "125" and exponent 1: two digits go before the point.
    plain += mantissa.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
             mantissa.substr(static_cast<std::size_t>(exponent + 1));
  }
  // The shorter of the two; a tie goes to the plain form.
  return plain.size() <= scientific.size() ? plain : scientific;
}

namespace detail {
void append(std::string& s, std::string_view v) { s.append(v); }
// Without this overload a string literal would convert to bool and print "True".
void append(std::string& s, const char* v) { s.append(v); }
void append(std::string& s, const std::string& v) { s.append(v); }
void append(std::string& s, char v) { s.push_back(v); }
void append(std::string& s, bool v) { s.append(v ? "True" : "False"); }
void append(std::string& s, int v) { s.append(std::to_string(v)); }
void append(std::string& s, long v) { s.append(std::to_string(v)); }
void append(std::string& s, long long v) { s.append(std::to_string(v)); }
void append(std::string& s, unsigned v) { s.append(std::to_string(v)); }
void append(std::string& s, unsigned long v) { s.append(std::to_string(v)); }
void append(std::string& s, unsigned long long v) { s.append(std::to_string(v)); }
// The digits are those of the widened double: 0.5f gives "0.5", but 0.1f gives
// "0.10000000149011612".
void append(std::string& s, float v) { append(s, static_cast<double>(v)); }
void append(std::string& s, double v) { s.append(shortest_decimal(v)); }
}  // namespace detail

}  // namespace bb
