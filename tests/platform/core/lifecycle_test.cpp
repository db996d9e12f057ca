// The order callbacks fire in, deferred destruction and references that go empty.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// Set to the fixture's log by SetUp and cleared by TearDown. Hooks test it for null because the
// engine member is destroyed after TearDown, and destruction callbacks still run then.
std::vector<std::string>* journal = nullptr;

// Each hook appends "label:phase" to the journal, so a test can compare one exact sequence across
// several objects.
class Recorder : public Component {
  BB_COMPONENT(Recorder)
 public:
  // Tests set the label after add_component returns. On an active object awake and enable have
  // already run by then, so those two entries carry the default "r".
  std::string label = "r";
  void awake() override { note("awake"); }
  void on_enable() override { note("enable"); }
  void start() override { note("start"); }
  void update() override {
    note("update");
    if (spawn_in_update) {
      // Cleared before creating the object, so one request gives one spawn.
      spawn_in_update = false;
      create_object("late").add_component<Recorder>().label = "late";
    }
  }
  void late_update() override { note("late"); }
  void fixed_update() override { note("fixed"); }
  void on_gui() override { note("gui"); }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
  void tick() { note("timer"); }
  // The zero wait still suspends the routine: the first note is written inside start_routine and
  // the second during the next frame.
  Routine walk() {
    note("routine-begin");
    co_await wait_seconds(0.0f);
    note("routine-step");
  }
  // Registers the names through which invoke("tick") and start_routine("walk") reach these
  // methods.
  static void describe(Describe<Recorder>& d) { d.method("tick", &Recorder::tick).method("walk", &Recorder::walk); }
  bool spawn_in_update = false;

 private:
  void note(const char* what) {
    if (journal) journal->push_back(label + ":" + what);
  }
};

// Per-frame calls reached through a base class or declared private must still be made.
class InheritedHooks : public Recorder {
  BB_COMPONENT(InheritedHooks)
};

class PrivateHooks : public Component {
  BB_COMPONENT(PrivateHooks)
 private:
  void update() override {
    if (journal) journal->push_back("p:update");
  }
  void late_update() override {
    if (journal) journal->push_back("p:late");
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { journal = &log; }
  void TearDown() override { journal = nullptr; }
  // Declared before the engine, so it is destroyed after it.
  std::vector<std::string> log;
  test::TestEngine engine;
};

TEST_F(LifecycleTest, FirstFrameRunsEveryPhaseInOrder) {
  auto& r = create_object("a").add_component<Recorder>();
  r.label = "a";
  // A zero delay does not call tick at once. It fires within the next frame, after update and
  // before late_update.
  r.invoke("tick", 0.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"r:awake", "r:enable"}));  // awake before the label was set
  log.clear();
  engine.engine().frame(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"a:start", "a:fixed", "a:update", "a:timer", "a:late", "a:gui"}));
}

TEST_F(LifecycleTest, ComponentsCreatedDuringUpdateStartNextFrame) {
  auto& r = create_object("a").add_component<Recorder>();
  r.label = "a";
  engine.frames(1, 0.02f);
  r.spawn_in_update = true;
  log.clear();
  // The new Recorder wakes inside a's update, but it gets neither start nor late_update in this
  // frame.
  engine.engine().frame(0.01f);  // no fixed step in this frame
  EXPECT_EQ(log, (std::vector<std::string>{"a:update", "r:awake", "r:enable", "a:late", "a:gui"}));
  log.clear();
  // The two 0.01 s frames add up to 0.02 s, enough for one fixed step. Start comes before that
  // step, so the late object joins every phase of this frame. Each phase visits both objects
  // before the next phase begins.
  engine.engine().frame(0.01f);
  EXPECT_EQ(log, (std::vector<std::string>{"late:start", "a:fixed", "late:fixed", "a:update", "late:update", "a:late",
                                           "late:late", "a:gui", "late:gui"}));
}

TEST_F(LifecycleTest, RoutinesRunToTheirFirstWaitAtOnceAndResumeNextFrame) {
  auto& r = create_object("a").add_component<Recorder>();
  r.label = "a";
  engine.frames(1);
  log.clear();
  ASSERT_TRUE(r.start_routine("walk"));
  EXPECT_EQ(log, (std::vector<std::string>{"a:routine-begin"}));
  engine.frames(1);
  // Searches for the entry instead of comparing the whole log, because the ordinary phases of that
  // frame are logged as well.
  EXPECT_NE(std::find(log.begin(), log.end(), "a:routine-step"), log.end());
  EXPECT_EQ(r.running_routines(), 0u);
}

TEST_F(LifecycleTest, DestroyedObjectIsFoundUntilTheEndOfTheFrame) {
  SceneObject& parent = create_object("parent");
  parent.set_tag("Player");
  SceneObject& child = create_object("child", &parent.transform());
  auto& rec = child.add_component<Recorder>();
  Ref<SceneObject> parent_ref(parent);
  Ref<Recorder> child_ref(rec);
  engine.frames(1);

  // destroy only marks the parent: references and tag lookups still reach it until the frame ends.
  destroy(parent);
  EXPECT_TRUE(parent_ref);
  EXPECT_EQ(find_with_tag("Player"), &parent);
  EXPECT_TRUE(parent.destroy_pending());
  log.clear();
  engine.frames(1);
  EXPECT_FALSE(parent_ref);
  EXPECT_FALSE(child_ref) << "children go with their parent";
  EXPECT_EQ(find_with_tag("Player"), nullptr);
  // The exact match also shows that no disable entry is logged when an object is destroyed.
  EXPECT_EQ(log, (std::vector<std::string>{"r:destroy"})) << "no update after destroy; destroy callback once";
}

TEST_F(LifecycleTest, DelayedDestroyWaitsItsTime) {
  Ref<SceneObject> ref(create_object("x"));
  destroy(*ref, 0.5f);
  // The checks fall at 0.4 s and 0.6 s, each 0.1 s away from the 0.5 s deadline, so the length of
  // a single frame does not decide the result.
  engine.run_for(0.4);
  EXPECT_TRUE(ref);
  engine.run_for(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DeactivationDisablesTheSubtreeAndSkipsUpdates) {
  SceneObject& parent = create_object("parent");
  SceneObject& child = create_object("child", &parent.transform());
  auto& rec = child.add_component<Recorder>();
  rec.label = "c";
  engine.frames(1);
  log.clear();
  // The child is disabled inside this call, not at the next frame. Its own active flag stays true,
  // which is why activating the parent alone brings it back below.
  parent.set_active(false);
  EXPECT_EQ(log, (std::vector<std::string>{"c:disable"}));
  EXPECT_FALSE(child.active_in_hierarchy());
  EXPECT_TRUE(child.active_self());
  log.clear();
  engine.frames(1);
  EXPECT_TRUE(log.empty());
  parent.set_active(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c:enable"}));
}

TEST_F(LifecycleTest, PerFrameCallsReachInheritedAndPrivateOverrides) {
  create_object("i").add_component<InheritedHooks>().label = "i";
  create_object("p").add_component<PrivateHooks>();
  engine.frames(1);
  // Drops the first frame, whose log also holds start, so that only the repeating phases are
  // compared. PrivateHooks overrides just update and late_update, hence no fixed or gui entry for
  // "p".
  log.clear();
  engine.frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"i:fixed", "i:update", "p:update", "i:late", "p:late", "i:gui"}));
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveObjectStopsTheSubtreeAndTakingItOutResumesIt) {
  SceneObject& off = create_object("off");
  off.set_active(false);
  SceneObject& robot = create_object("robot");
  SceneObject& block = create_object("block", &robot.transform());
  auto& rec = block.add_component<Recorder>();
  rec.label = "b";
  engine.frames(1);
  log.clear();
  // Moving under an inactive parent counts as deactivation, and the callback comes during the call
  // itself.
  robot.transform().set_parent(&off.transform());
  EXPECT_FALSE(block.active_in_hierarchy());
  EXPECT_EQ(log, (std::vector<std::string>{"b:disable"}));
  log.clear();
  engine.frames(1);
  EXPECT_TRUE(log.empty());
  robot.transform().set_parent(nullptr);
  EXPECT_TRUE(block.active_in_hierarchy());
  off.set_active(true);  // no longer its ancestor: nothing for the block
  EXPECT_EQ(log, (std::vector<std::string>{"b:enable"}));
}

TEST_F(LifecycleTest, ObjectCreatedInactiveWakesWhenFirstActivated) {
  SceneObject& o = create_object("o");
  o.set_active(false);
  // No callback runs while the object is inactive, so the label set next is already in place when
  // awake is logged as "o:awake".
  auto& rec = o.add_component<Recorder>();
  rec.label = "o";
  EXPECT_TRUE(log.empty());
  o.set_active(true);
  EXPECT_EQ(log, (std::vector<std::string>{"o:awake", "o:enable"}));
}

TEST_F(LifecycleTest, DestroyInsideDestroyCallbackIsHandled) {
  struct Chain : Component {
    BB_COMPONENT(Chain)
   public:
    Ref<SceneObject> next;
    void on_destroy() override {
      // The reference tests false once its object is gone, so a stale link is skipped. One frame
      // must clear both a and b, although b is queued while a is being destroyed.
      if (next) destroy(*next);
    }
  };
  SceneObject& a = create_object("a");
  SceneObject& b = create_object("b");
  a.add_component<Chain>().next = Ref<SceneObject>(b);
  Ref<SceneObject> rb(b);
  destroy(a);
  engine.frames(1);
  EXPECT_FALSE(rb);
  EXPECT_EQ(engine->object_count(), 0u);
}

TEST(EngineShutdown, ObjectsMadeByDestructionCallbacksAreDestroyedToo) {
  struct Spawner : Component {
    BB_COMPONENT(Spawner)
   public:
    int* destroyed = nullptr;
    void on_destroy() override {
      ++*destroyed;
      // Counts 1 and 2 each spawn another object and count 3 stops, so the chain ends at three
      // destructions.
      if (*destroyed < 3) create_object("debris").add_component<Spawner>().destroyed = destroyed;
    }
  };
  // Lives outside the engine's block because the callbacks write to it while the engine shuts
  // down.
  int destroyed = 0;
  {
    test::TestEngine e;
    create_object("robot").add_component<Spawner>().destroyed = &destroyed;
  }
  EXPECT_EQ(destroyed, 3) << "each object's destruction callback ran, including those made at shutdown";
}

TEST_F(LifecycleTest, TagLookupsSkipInactiveObjects) {
  SceneObject& a = create_object("a");
  SceneObject& b = create_object("b");
  a.set_tag("Amm");
  b.set_tag("Amm");
  EXPECT_EQ(find_all_with_tag("Amm").size(), 2u);
  // Deactivates the object created first, so finding b shows that a was passed over.
  a.set_active(false);
  EXPECT_EQ(find_with_tag("Amm"), &b);
  EXPECT_EQ(find_all_with_tag("Amm").size(), 1u);
}

TEST(EngineThreads, EachThreadHasItsOwnEngine) {
  std::size_t counts[2] = {};
  auto run = [&](int i) {
    test::TestEngine e;
    // Thread 0 creates one object and thread 1 two. An engine shared between them would give other
    // counts.
    for (int k = 0; k <= i; ++k) create_object("o");
    e.frames(3);
    counts[i] = e->object_count();
  };
  // Each thread writes its own array element, and the counts are read only after both joins.
  std::thread t0(run, 0), t1(run, 1);
  t0.join();
  t1.join();
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(counts[1], 2u);
}

}  // namespace
}  // namespace bb
