// The service thread's table of timers on a clock of the test's: which rows a pass runs, and when
// a sleeping thread wakes.

#include "service/periodic_tasks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace bb::test {
namespace {

using service::PeriodicTasks;
using Stage = PeriodicTasks::Stage;
using Clock = PeriodicTasks::Clock;
using namespace std::chrono_literals;

// Time points are passed in by hand, so nothing sleeps. Rows that name no stage, such as snapshot
// and status, run in the after_send passes.
TEST(PeriodicTasks, APassRunsTheRowsOfItsStageWhosePeriodHasGoneBy) {
  const Clock::time_point start{};
  PeriodicTasks tasks(start);
  std::vector<std::string> ran;
  tasks.add({.name = "expiry", .period = 250ms, .stage = Stage::before_send, .task = [&](Clock::time_point) {
               ran.push_back("expiry");
             }});
  tasks.add({.name = "snapshot", .period = 10ms, .task = [&](Clock::time_point) { ran.push_back("snapshot"); }});
  tasks.add({.name = "status", .period = 10ms, .task = [&](Clock::time_point) { ran.push_back("status"); }});
  // A row may have a wake-up and no task; the passes below run with it in the table and must cope
  // with having nothing to call.
  tasks.add({.name = "wake-up only", .wake_up = PeriodicTasks::at_period_end});

  tasks.run_due(Stage::after_send, start + 9ms);
  EXPECT_TRUE(ran.empty()) << "within the period from the start";
  tasks.run_due(Stage::after_send, start + 10ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"snapshot", "status"})) << "in the table's order";
  ran.clear();
  // The last run was at 10 ms, so the 10 ms rows are not due again until 20 ms.
  tasks.run_due(Stage::after_send, start + 19ms);
  EXPECT_TRUE(ran.empty()) << "within the period from the last run";
  tasks.run_due(Stage::before_send, start + 249ms);
  EXPECT_TRUE(ran.empty());
  // Snapshot and status last ran at 10 ms and are long overdue here, but a before_send pass leaves
  // them alone.
  tasks.run_due(Stage::before_send, start + 250ms);
  EXPECT_EQ(ran, std::vector<std::string>{"expiry"}) << "its own stage only";
}

TEST(PeriodicTasks, TheSleepEndsAtTheEarliestWakeUpItsPeriodAllows) {
  const Clock::time_point start{};
  PeriodicTasks tasks(start);
  EXPECT_EQ(tasks.next_wake_up(), Clock::time_point::max()) << "nothing in the table";
  // Captured by reference below, so the test can move the deadline after the row is added.
  std::optional<Clock::time_point> deadline;
  int expiries = 0;
  const auto expiry = tasks.add({.name = "expiry",
                                 .period = 250ms,
                                 .wake_up = [&](Clock::time_point earliest) -> std::optional<Clock::time_point> {
                                   // An empty result means the row asks for no wake-up at all.
                                   if (!deadline) return std::nullopt;
                                   // The row's period sets a floor: with `earliest` at 250 ms, a
                                   // deadline of 100 ms gives 250 ms and one of 400 ms stays 400
                                   // ms.
                                   return std::max(*deadline, earliest);
                                 },
                                 .task = [&](Clock::time_point) { ++expiries; }});
  tasks.add({.name = "snapshot", .period = 10ms, .task = [](Clock::time_point) {}});
  EXPECT_EQ(tasks.next_wake_up(), Clock::time_point::max()) << "no deadline, and the snapshot never wakes it";

  tasks.add(
      {.name = "status", .period = 1s, .wake_up = PeriodicTasks::at_period_end, .task = [](Clock::time_point) {}});
  EXPECT_EQ(tasks.next_wake_up(), start + 1s);
  deadline = start + 100ms;
  EXPECT_EQ(tasks.next_wake_up(), start + 250ms) << "a deadline within the period waits for its end";
  deadline = start + 400ms;
  EXPECT_EQ(tasks.next_wake_up(), start + 400ms);

  // The deadline is still 400 ms, but the new period ends at 300 + 250 = 550 ms, which is later
  // and so wins; status would wake only at 1 s.
  tasks.run_now(expiry, start + 300ms);
  EXPECT_EQ(expiries, 1);
  EXPECT_EQ(tasks.next_wake_up(), start + 550ms) << "the period starts again when a row is run at once";
  // The expiry row is in this stage too, but 500 ms is short of 550 ms, so the count stays at one.
  tasks.run_due(Stage::after_send, start + 500ms);
  EXPECT_EQ(expiries, 1);
}

}  // namespace
}  // namespace bb::test
