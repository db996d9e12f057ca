// Timers by method name and routines: timing, queries by name, and ending with their object.

#include <gtest/gtest.h>

#include "platform/core/core.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

class Ticker : public Component {
  BB_COMPONENT(Ticker)
 public:
  int ticks = 0;
  int steps = 0;
  std::vector<double> tick_times;
  void tick() {
    ++ticks;
    tick_times.push_back(time().now);
  }
  void cancel_self() {
    cancel_invoke("cancel_self");
    ++ticks;
  }
  Routine stepper() {
    for (;;) {
      ++steps;
      co_await wait_seconds(0.5f);
    }
  }
  Routine self_stopper() {
    ++steps;
    co_await next_frame();
    stop_routine("self_stopper");
    ++steps;
    co_await next_frame();
    ++steps;  // never reached
  }
  void add(int a, float b) { ticks += a + static_cast<int>(b); }
  static void describe(Describe<Ticker>& d) {
    d.method("tick", &Ticker::tick)
        .method("cancel_self", &Ticker::cancel_self)
        .method("stepper", &Ticker::stepper)
        .method("self_stopper", &Ticker::self_stopper)
        .method("add", &Ticker::add);
  }
};

struct TimersTest : ::testing::Test {
  test::TestEngine engine;
  Ticker& t = create_object("t").add_component<Ticker>();
};

TEST_F(TimersTest, RepeatingTimerFiresAfterFirstDelayThenEachPeriod) {
  t.invoke_repeating("tick", 1.0f, 0.5f);
  EXPECT_TRUE(t.is_invoking("tick"));
  EXPECT_FALSE(t.is_invoking("other"));
  engine.run_for(0.99, 0.01f);
  EXPECT_EQ(t.ticks, 0);
  engine.run_for(2.02, 0.01f);  // now ~3.01: fires at 1.0, 1.5, 2.0, 2.5, 3.0
  EXPECT_EQ(t.ticks, 5);
  ASSERT_EQ(t.tick_times.size(), 5u);
  // The tolerance is one 0.01 s step plus a little slack, since a timer can fire only on a frame.
  EXPECT_NEAR(t.tick_times[0], 1.0, 0.011);
  EXPECT_NEAR(t.tick_times[4], 3.0, 0.011);
}

TEST_F(TimersTest, OnceTimerFiresOnceAndIsNoLongerScheduled) {
  t.invoke("tick", 0.2f);
  engine.run_for(1.0);
  EXPECT_EQ(t.ticks, 1);
  EXPECT_FALSE(t.is_invoking("tick"));
}

TEST_F(TimersTest, CancelByNameLeavesOthers) {
  t.invoke_repeating("tick", 0.1f, 0.1f);
  t.invoke("add", 0.1f);  // wrong arity: logged, not fatal
  t.invoke_repeating("cancel_self", 0.1f, 0.1f);
  engine.run_for(0.35);
  EXPECT_FALSE(t.is_invoking("cancel_self"));
  EXPECT_TRUE(t.is_invoking("tick"));
  t.cancel_invoke("tick");
  // Without a name this asks about any timer at all, so the one-shot "add" must be gone as well,
  // though its call failed.
  EXPECT_FALSE(t.is_invoking());
}

TEST_F(TimersTest, TimersAndRoutinesEndWithTheirObject) {
  t.invoke_repeating("tick", 0.1f, 0.1f);
  ASSERT_TRUE(t.start_routine("stepper"));
  engine.run_for(0.3);
  // Copied out now because t dangles once the object is destroyed.
  const int ticks = t.ticks;
  Ref<Ticker> ref(t);
  destroy(t.object());
  engine.frames(1);
  EXPECT_FALSE(ref);
  engine.run_for(1.0);  // no callback into freed memory (sanitizers watch this)
  EXPECT_GE(ticks, 2);
}

TEST_F(TimersTest, RoutineWaitsInSecondsAndStopsByName) {
  ASSERT_TRUE(t.start_routine("stepper"));
  // The body runs up to its first co_await inside start_routine, so one step is counted before any
  // frame.
  EXPECT_EQ(t.steps, 1);
  engine.run_for(1.01, 0.01f);
  // One step at the start, then one each at about 0.5 s and 1.0 s.
  EXPECT_EQ(t.steps, 3);
  t.stop_routine("stepper");
  engine.run_for(1.0);
  EXPECT_EQ(t.steps, 3);
  EXPECT_EQ(t.running_routines(), 0u);
}

TEST_F(TimersTest, RoutineMayStopItselfWhileRunning) {
  ASSERT_TRUE(t.start_routine("self_stopper"));
  engine.frames(5);
  EXPECT_EQ(t.steps, 2);
  EXPECT_EQ(t.running_routines(), 0u);
}

TEST_F(TimersTest, CallByNameConvertsArgumentsOrRefuses) {
  LogCapture capture;
  EXPECT_TRUE(t.call("add", {std::int32_t{2}, 3.5f}));
  EXPECT_EQ(t.ticks, 5);
  // The argument types are swapped here: 2.0f becomes the int and 1 the float, adding 3 to the
  // earlier 5.
  EXPECT_TRUE(t.call("add", {2.0f, std::int32_t{1}}));
  EXPECT_EQ(t.ticks, 8);
  EXPECT_FALSE(t.call("add", {std::string("x"), 1.0f}));
  EXPECT_FALSE(t.call("add", {}));
  EXPECT_FALSE(t.call("missing"));
  EXPECT_FALSE(t.start_routine("tick")) << "tick is not a routine";
  EXPECT_TRUE(capture.contains("No method named 'missing' on Ticker"));
}

}  // namespace
}  // namespace bb
