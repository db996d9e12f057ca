// The send timing rule on its own, with a made-up clock: the loopback test shows real clients
// falling into step; this pins what that rests on for any phase and room clock.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/net/send_clock.hpp"

namespace bb::net_detail {
namespace {

constexpr double period = 0.05;
constexpr double frame = 0.0005;

// The times at which `clock` sends when asked every frame over [from, to).
std::vector<double> sends(SendClock& clock, double from, double to, double step = frame) {
  std::vector<double> out;
  for (double t = from; t < to; t += step)
    if (clock.due(t)) out.push_back(t);
  return out;
}

// How far t lies after the nearest earlier period start of the room (room_start + k * period).
double after_period_start(double t, double room_start) {
  double d = std::fmod(t - room_start, period);
  return d < 0 ? d + period : d;
}

TEST(SendClock, FreeRunningSendsKeepTheirPhaseThroughALateCall) {
  SendClock clock(period);
  EXPECT_TRUE(clock.due(10.0));  // the first call sends
  EXPECT_FALSE(clock.due(10.049));
  EXPECT_TRUE(clock.due(10.080));  // a long frame: late ...
  EXPECT_FALSE(clock.due(10.099));
  EXPECT_TRUE(clock.due(10.1001));  // ... but the next send is on its period start again
  EXPECT_TRUE(clock.due(10.5001));  // a pause of several periods sends once, not once per period
  EXPECT_FALSE(clock.due(10.5002));
  EXPECT_TRUE(clock.due(10.5501));
}

TEST(SendClock, LockedSendsFallOnTheRoomsPeriodStartsWithinFourPeriodsAndNeverComeSooner) {
  // Start phases all round the period, and room clocks read at large and small times.
  struct Case {
    double start;
    double ping_sent;
    double room_time;
  };
  const Case cases[] = {
      {100.000, 100.000, 0.0},   {100.013, 100.020, 7.3105}, {100.026, 100.100, 3600.0},
      {100.049, 100.050, 0.004}, {100.037, 100.000, 0.0125}, {100.001, 100.030, 12345.678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SendClock clock(period);
    ASSERT_TRUE(clock.due(c.start));
    clock.lock(c.ping_sent, c.room_time);
    const double room_start = c.ping_sent - c.room_time;
    const auto times = sends(clock, c.start + 0.0001, c.start + 1.0);
    ASSERT_GE(times.size(), 15u);
    double previous = c.start;
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_GE(times[i] - previous, period - frame) << "sent sooner than the send rate";
      EXPECT_LE(times[i] - previous, 1.25 * period + frame) << "delayed by more than a quarter period";
      if (i >= 4) {
        EXPECT_LT(after_period_start(times[i], room_start), SendClock::tolerance) << "send " << i;
      }
      previous = times[i];
    }
  }
}

TEST(SendClock, LaterRoomClockReadingsMoveTheSendsOnlyWhenTheyPutPeriodStartsLaterOrFarEarlier) {
  // Locked on period starts at 0, 0.05, ...; then one more reading of the room clock.
  struct Case {
    double room_time;  // of a ping sent at 0
    double send;       // the send after the one at 0.1 (which was fixed when 0.05 sent)
  };
  const Case cases[] = {
      {0.001, 0.15},    // read late (rounding) ...
      {0.010, 0.15},    // ... or after a wait: the sends stay put, not walked round a period
      {-0.005, 0.155},  // period starts 5 ms later: followed
      {0.020, 0.1625},  // 20 ms earlier, more than a wait: followed by delaying, a quarter period a time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room_time);
    SendClock clock(period);
    ASSERT_TRUE(clock.due(0.0));
    clock.lock(0.0, 0.0);
    ASSERT_TRUE(clock.due(0.0501));
    clock.lock(0.0, c.room_time);
    const auto times = sends(clock, 0.0502, 0.2);
    ASSERT_GE(times.size(), 2u);
    EXPECT_NEAR(times[0], 0.1, 2 * frame);
    EXPECT_NEAR(times[1], c.send, 2 * frame);
  }
}

TEST(SendClock, SendsDueBeforeTheNextFrameAreGivenTheirOwnTimeNeverOneBeforeNow) {
  // Sends on 10.00, 10.05, ...; asked at `now` for the sends before `until`.
  struct Case {
    double now, until;
    std::optional<double> send;  // of the send after the one at 10.00
  };
  const Case cases[] = {
      {10.030, 10.045, std::nullopt},  // the next frame comes before the send
      {10.040, 10.0567, 10.05},        // it comes after: the send keeps its time, within the frame
      {10.050, 10.050, 10.05},         // asked right on time
      {10.063, 10.080, 10.063},        // overdue (a long frame): at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    SendClock clock(period);
    ASSERT_EQ(clock.due_by(10.0, 10.0), 10.0);
    const auto send = clock.due_by(c.now, c.until);
    EXPECT_EQ(send.has_value(), c.send.has_value());
    if (send && c.send) {
      EXPECT_NEAR(*send, *c.send, 1e-9);
    }
    // The send after keeps to the period starts either way.
    const double next_at = c.send ? 10.1 : 10.05;
    EXPECT_EQ(clock.due_by(next_at - 0.0005, next_at - 0.0001), std::nullopt);
    EXPECT_NEAR(clock.due_by(next_at - 0.0005, next_at + 0.001).value_or(-1), next_at, 1e-9);
  }
}

TEST(SendClock, SettlesAfterAFewReadingsOfTheRoomClockAndAgainAfterLeaving) {
  SendClock clock(period);
  for (int i = 0; i < SendClock::settling_readings; ++i) {
    EXPECT_TRUE(clock.settling()) << i;
    clock.lock(1.0 + i, 0.5 + i);
  }
  EXPECT_FALSE(clock.settling());
  clock.unlock();
  EXPECT_TRUE(clock.settling());
  EXPECT_FALSE(clock.locked());
}

}  // namespace
}  // namespace bb::net_detail
