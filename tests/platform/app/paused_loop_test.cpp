// The frame loop while the application is paused (window minimised or hidden): it draws nothing
// and sleeps between a few frames a second, waking at once for window events, and the network
// client still keeps its room, or lets it go on its background time-out.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/app/app.hpp"
#include "platform/app/window_backend.hpp"
#include "platform/core/component.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"
#include "tests/support/net/net_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace bb::test {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Records every frame it is given (wall time, paused or not, frames presented so far) and runs the
// test's script after each; counts the GUI phases it takes part in.
class FrameRecorder : public Component {
  BB_COMPONENT(FrameRecorder)
 public:
  struct Frame {
    Clock::time_point at;
    bool paused = false;
    std::int64_t presented = 0;
  };
  std::vector<Frame> frames;
  int gui_phases = 0;
  const Window* window = nullptr;
  std::function<void()> script;

  void update() override {
    frames.push_back({Clock::now(), Engine::current().paused(), window ? window->present_stats().presented : 0});
    if (script) script();
  }
  void on_gui() override { ++gui_phases; }
};

SDL_Window* sdl_window_titled(const char* title) {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string_view(SDL_GetWindowTitle(w)) == title) return w;
  return nullptr;
}

void push_window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}

TEST(PausedLoop, AHiddenWindowDrawsNothingSleepsBetweenFewFramesAndWakesForItsRestore) {
  shared_offscreen_window(160, 120);  // keeps the GL driver loaded (see gfx_fixture.hpp)
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  TestEngine engine;
  WindowBackendOptions o;
  o.window.title = "paused loop";
  o.window.width = 96;
  o.window.height = 64;
  o.window.offscreen = true;
  o.window.vsync = false;  // the frame cap holds 60 frames a second
  auto& backend = engine->attach(std::make_unique<WindowBackend>(engine.engine(), o));
  SDL_Window* sdl = sdl_window_titled("paused loop");
  ASSERT_NE(sdl, nullptr);
  engine->create_object("camera").add_component<Camera>();
  auto& rec = engine->create_object("recorder").add_component<FrameRecorder>();
  rec.window = &backend.window();

  // Hidden at the 10th frame; 3 s after the first paused frame the display says "restored" (from
  // another thread, as a display server's event arrives), in the middle of the loop's 2 s sleep.
  std::thread display;
  std::atomic<Clock::rep> restore_sent{0};
  std::size_t hidden_at = 0, resumed_at = 0;
  rec.script = [&] {
    const std::size_t n = rec.frames.size();
    if (n == 10) SDL_HideWindow(sdl);
    if (rec.frames.back().paused && !display.joinable()) {
      hidden_at = n - 1;
      display = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        restore_sent = Clock::now().time_since_epoch().count();
        push_window_event(SDL_WINDOWEVENT_RESTORED);
      });
    }
    if (!rec.frames.back().paused && hidden_at && !resumed_at) resumed_at = n - 1;
    if (resumed_at && n >= resumed_at + 30) engine->request_quit();
  };

  RunLimits limits;
  limits.max_fps = 0;  // the window paces itself
  limits.paused_interval = 2.0;
  limits.frames = 2000;  // a loop that spins while paused ends here and fails below
  run_frames(engine.engine(), limits);
  if (display.joinable()) display.join();
  SDL_ShowWindow(sdl);

  ASSERT_GT(hidden_at, 0u) << "never paused";
  ASSERT_GT(resumed_at, hidden_at) << "never resumed";
  const auto& f = rec.frames;
  const std::size_t paused_frames = resumed_at - hidden_at;
  // A sleep of 2 s, cut short by the restore 3 s in: two or three paused frames, not 180.
  EXPECT_GE(paused_frames, 2u);
  EXPECT_LE(paused_frames, 4u);
  for (std::size_t i = hidden_at; i < resumed_at; ++i) {
    EXPECT_TRUE(f[i].paused);
    EXPECT_EQ(f[i].presented, f[hidden_at].presented) << "paused frame " << i - hidden_at << " presented";
  }
  EXPECT_EQ(rec.gui_phases, static_cast<int>(f.size() - paused_frames)) << "a paused frame had its GUI phase";
  // Woken by the event, not by the end of the sleep (which would be about 1 s later).
  const Clock::time_point sent{Clock::duration(restore_sent.load())};
  EXPECT_LT(seconds_between(sent, f[resumed_at].at), 0.6);
  // Drawing resumes with the restore: its frame is drawn, as the hidden window's picture may be
  // gone. The still scene's frames after it keep that picture, paced at the display's 60 a
  // second rather than spinning: 29 of them take about half a second.
  ASSERT_GT(f.size(), resumed_at + 1);
  EXPECT_EQ(f[resumed_at + 1].presented, f[resumed_at].presented + 1);
  EXPECT_EQ(f.back().presented, f[resumed_at + 1].presented);
  EXPECT_GT(seconds_between(f[resumed_at + 1].at, f.back().at), 0.35);
}

// A back end with no window whose pause the test's script sets; between paused frames the engine
// sleeps, as over a window with no events.
class PausingBackend : public Subsystem {
 public:
  explicit PausingBackend(Engine& engine) : engine_(engine) {}
  std::function<void(PausingBackend&)> script;
  void pause(bool on) {
    if (on != engine_.paused()) engine_.deliver_pause(on);
  }
  void pump_events() override {
    if (script) script(*this);
  }

 private:
  Engine& engine_;
};

class PausedClient : public ::testing::Test {
 protected:
  NetAssets assets;
  LoopbackService service;
};

TEST_F(PausedClient, KeepsItsRoomAcrossAPauseAndLetsItGoOnTheBackgroundTimeout) {
  ClientThread other(assets.str());
  ASSERT_TRUE(other.enter_lobby(service.address()));
  ASSERT_TRUE(other.enter_room());

  Device a(DeviceOptions{.assets = assets.str()});
  auto& backend = a.engine->attach(std::make_unique<PausingBackend>(a.engine.engine()));
  a.client.connect_to_address(service.address(), "1.0");
  a.client.set_background_timeout(60);
  // Longer than the service waits for a peer that stops answering (5 to 10 s on loopback): a
  // paused client that did not service its connection would be dropped.
  constexpr double long_pause = 12.0;
  constexpr float short_timeout = 0.5f;
  enum class Step { joining, paused, back, timing_out, done } step = Step::joining;
  Clock::time_point paused_at, second_pause_at, timed_out_at;
  bool joining = false, news_sent = false;
  std::int32_t actor = 0;
  bool left_during_pause = true, in_room_after_pause = false;
  auto news_arrived = [&] {
    for (const NetworkPlayer& p : a.client.players())
      if (p.actor != actor && p.property("score") == 7) return true;
    return false;
  };
  const auto give_up = Clock::now() + std::chrono::seconds(40);
  backend.script = [&](PausingBackend& b) {
    const auto now = Clock::now();
    if (now > give_up) a.engine->request_quit();
    switch (step) {
      case Step::joining:
        if (a.client.in_lobby() && !joining) joining = a.client.join_random_room();
        if (a.client.in_room()) {
          actor = a.client.local_player()->actor;
          b.pause(true);
          paused_at = now;
          step = Step::paused;
        }
        break;
      case Step::paused:
        if (!news_sent && seconds_between(paused_at, now) >= 2.0) {
          other.run([](Device& d) { d.client.set_property("score", 7); });
          news_sent = true;
        }
        if (seconds_between(paused_at, now) >= long_pause) {
          in_room_after_pause = a.client.in_room();
          b.pause(false);
          step = Step::back;
        }
        break;
      case Step::back:
        // Back for a moment, until what the other player sent during the pause has come through.
        if (news_arrived()) {
          left_during_pause = other.run([&](Device& d) { return d.log.has(str("player_left:", actor)); });
          a.client.set_background_timeout(short_timeout);
          b.pause(true);
          second_pause_at = now;
          step = Step::timing_out;
        }
        break;
      case Step::timing_out:
        if (a.log.has("disconnected:BackgroundTimeout")) {
          timed_out_at = now;
          step = Step::done;
          a.engine->request_quit();
        }
        break;
      case Step::done: break;
    }
  };
  RunLimits limits;
  limits.paused_interval = 0.25;
  run_frames(a.engine.engine(), limits);

  ASSERT_EQ(step, Step::done) << "events: " << [&] {
    std::string all;
    for (const auto& e : a.log.events) all += e + " ";
    return all;
  }();
  // The long pause: still in the room, for the service too, and what came meanwhile arrived.
  EXPECT_TRUE(in_room_after_pause);
  EXPECT_FALSE(left_during_pause) << "the service let the paused player go";
  EXPECT_EQ(a.log.count("joined_room"), 1u);
  // The second: the connection ends for being in the background, and for nothing else.
  EXPECT_EQ(a.log.events.back(), "disconnected:BackgroundTimeout");
  EXPECT_EQ(a.log.count("disconnected:BackgroundTimeout"), 1u);
  // Not before its time, and within about one paused frame after it.
  const double took = seconds_between(second_pause_at, timed_out_at);
  EXPECT_GE(took, short_timeout);
  EXPECT_LT(took, short_timeout + 1.5);
}

}  // namespace
}  // namespace bb::test
