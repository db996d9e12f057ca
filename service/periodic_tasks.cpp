/*
 * Runs tasks by period and tells when the next wake-up is due. Both follow from each entry's last
 * run, which starts at start_ and moves on with run_due() and run_now().
 */
#include "service/periodic_tasks.hpp"

#include <algorithm>
#include <utility>

namespace bb::service {

PeriodicTasks::Id PeriodicTasks::add(Row row) {
  rows_.push_back({std::move(row), start_});
  return rows_.size() - 1;
}

PeriodicTasks::Clock::time_point PeriodicTasks::next_wake_up() const {
  Clock::time_point due = Clock::time_point::max();
  for (const Entry& e : rows_)
    if (e.row.wake_up)
      if (const auto t = e.row.wake_up(e.last + e.row.period)) due = std::min(due, *t);
  return due;
}

void PeriodicTasks::run_due(Stage stage, Clock::time_point now) {
  for (Entry& e : rows_)
    if (e.row.task && e.row.stage == stage && now - e.last >= e.row.period) {
      e.row.task(now);
      // Counts from the actual run, so missed periods are not made up: with a period of 10, a run
      // at 35 makes the next due at 45.
      e.last = now;
    }
}

void PeriodicTasks::run_now(Id row, Clock::time_point now) {
  Entry& e = rows_[row];
  e.row.task(now);
  e.last = now;
}

}  // namespace bb::service
