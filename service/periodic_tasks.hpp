#pragma once
// The service thread's timers in one table, read both by its idle sleep and by each pass. A row
// is something a pass does now and then (the status line), something a sleeping thread must wake
// for (ENet's next resend), or both (the expiry of silent connections, which wakes the thread only
// when one of them has a deadline). The sleep ends at the earliest row's wake-up; a pass runs, in
// their order, the rows of each stage whose period has gone by since they last ran.
//
// Single-threaded: the service thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace bb::service {

class PeriodicTasks {
 public:
  using Clock = std::chrono::steady_clock;

  // Where in a pass a row runs: before the pass sends (so that what it does goes out in the same
  // pass), or after.
  enum class Stage { before_send, after_send };

  // When a sleeping thread must wake for the row, given the earliest its period lets it run
  // again; nullopt when nothing is due (anything arriving wakes the thread anyway).
  using WakeUp = std::function<std::optional<Clock::time_point>(Clock::time_point earliest)>;
  using Task = std::function<void(Clock::time_point now)>;

  struct Row {
    std::string_view name{};
    Clock::duration period{};  // the least time from one run to the next
    WakeUp wake_up{};          // empty: a sleeping thread never wakes for it
    Stage stage = Stage::after_send;
    Task task{};  // empty: a reason to wake only, the pass itself serves it
  };
  using Id = std::size_t;

  // A wake-up for a row that runs whenever its period is over.
  static std::optional<Clock::time_point> at_period_end(Clock::time_point earliest) { return earliest; }

  // Every row counts as having run at `start`.
  explicit PeriodicTasks(Clock::time_point start) : start_(start) {}

  Id add(Row row);
  // The earliest wake-up of all rows; Clock::time_point::max() when none wants one.
  Clock::time_point next_wake_up() const;
  // Runs the rows of `stage` whose period has gone by at `now`, in the order they were added.
  void run_due(Stage stage, Clock::time_point now);
  // Runs one row whatever its period; its period starts again at `now`.
  void run_now(Id row, Clock::time_point now);

 private:
  struct Entry {
    Row row;
    Clock::time_point last;
  };
  Clock::time_point start_;
  std::vector<Entry> rows_;
};

}  // namespace bb::service
