/*
 * Feeds made-up SDL events to a window backend attached to a test engine and checks what comes
 * out: calls on components, events passed to sinks, a screenshot file and the counters of
 * presented frames. Events go onto SDL's own queue and are picked up when the engine runs a frame,
 * so the tests push first, step frames next and assert last. That queue is shared by the whole
 * process, so the fixture empties it before and after each of its tests. The final test opens no
 * window and checks the size arithmetic alone.
 */
#include "platform/app/window_backend.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/core/component.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/image.hpp"
#include "platform/gfx/sprite_renderer.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_engine.hpp"

namespace bb::test {
namespace {

// Records the application events the engine delivers.
class AppEvents : public Component {
  BB_COMPONENT(AppEvents)
 public:
  std::vector<std::string> seen;
  void on_application_pause(bool paused) override { seen.push_back(paused ? "pause" : "resume"); }
  void on_application_focus(bool focused) override { seen.push_back(focused ? "focus" : "blur"); }
  void on_application_quit() override { seen.push_back("quit"); }
};

class CountingSink : public SdlEventSink {
 public:
  std::vector<Uint32> types;
  void on_sdl_event(const SDL_Event& e) override { types.push_back(e.type); }
};

// SDL copies the event into its queue, so the local may go out of scope before the frame that
// reads it. The window id stays zero, so the event names no particular window.
void push_window_event(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_PushEvent(&e);
}

class WindowBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shared_offscreen_window(160, 120);  // keeps the GL driver loaded (see gfx_fixture.hpp)
    // Drops what earlier tests or the shared window left behind; the backend would otherwise
    // deliver it in its first frame.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

  WindowBackendOptions options(int w = 96, int h = 64) {
    WindowBackendOptions o;
    o.window.width = w;
    o.window.height = h;
    o.window.offscreen = true;
    o.window.hidden = true;
    o.window.vsync = false;
    return o;
  }
};

TEST_F(WindowBackendTest, WindowEventsBecomeApplicationEvents) {
  TestEngine engine;
  auto& backend = engine->attach(std::make_unique<WindowBackend>(engine.engine(), options()));
  CountingSink sink;
  backend.window().add_event_sink(&sink);
  auto& events = engine->create_object("listener").add_component<AppEvents>();
  // One frame uses up any events that came from opening the window, and clearing both records
  // afterwards leaves only the pushed ones to count.
  engine.frames(1);
  events.seen.clear();
  sink.types.clear();

  // Ten events in one frame make six calls: the first two give one pause, the next two one resume,
  // the focus pair blur and focus, hidden with minimised one pause, shown with restored one
  // resume.
  push_window_event(SDL_WINDOWEVENT_MINIMIZED);
  push_window_event(SDL_WINDOWEVENT_MINIMIZED);  // a repeat is not a second pause
  push_window_event(SDL_WINDOWEVENT_RESTORED);
  push_window_event(SDL_WINDOWEVENT_RESTORED);  // restoring from maximised is no resume
  push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  // A desktop's minimise both hides the window and says so; its restore shows it again.
  push_window_event(SDL_WINDOWEVENT_HIDDEN);
  push_window_event(SDL_WINDOWEVENT_MINIMIZED);
  push_window_event(SDL_WINDOWEVENT_SHOWN);
  push_window_event(SDL_WINDOWEVENT_RESTORED);
  engine.frames(1);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"pause", "resume", "blur", "focus", "pause", "resume"}));
  EXPECT_FALSE(engine->paused());
  EXPECT_EQ(sink.types.size(), 10u);  // the sink saw every event, its own and the window's

  // The window was given the sink's address, and the sink is destroyed before the engine because
  // it is declared later, so it has to be removed before the test ends.
  backend.window().remove_event_sink(&sink);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  push_window_event(SDL_WINDOWEVENT_CLOSE);
  engine.frames(1);
  EXPECT_EQ(events.seen.back(), "quit");
  // The quit event and the window's close request arrive in the same frame, yet components hear of
  // a single quit.
  EXPECT_EQ(std::count(events.seen.begin(), events.seen.end(), "quit"), 1);
  EXPECT_TRUE(engine->quit_requested());
  EXPECT_EQ(sink.types.size(), 10u);  // removed sinks hear nothing
}

TEST_F(WindowBackendTest, F11TogglesFullscreen) {
  TestEngine engine;
  auto& backend = engine->attach(std::make_unique<WindowBackend>(engine.engine(), options()));
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_F11;
  SDL_PushEvent(&key);
  engine.frames(1);
  EXPECT_TRUE(backend.window().fullscreen());
  // The same event is reused as a second key press: Alt with Return toggles as F11 does, so it
  // leaves the fullscreen mode that F11 entered.
  key.key.keysym.sym = SDLK_RETURN;
  key.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&key);
  engine.frames(1);
  EXPECT_FALSE(backend.window().fullscreen());
}

TEST_F(WindowBackendTest, ScreenshotIsWrittenAtItsFrame) {
  TempDir dir;
  const std::string path = dir.str() + "/shot.png";
  TestEngine engine;
  WindowBackendOptions o = options(96, 64);
  o.screenshot_path = path;
  // Frames count from one: two frames leave no file, and the third writes it and asks the engine
  // to quit.
  o.screenshot_frame = 3;
  o.quit_after_screenshot = true;
  auto& backend = engine->attach(std::make_unique<WindowBackend>(engine.engine(), o));
  SceneObject& cam = engine->create_object("camera");
  cam.add_component<Camera>().set_background(Color(0, 0, 1, 1));
  SceneObject& box = engine->create_object("box");
  SpriteRenderer& r = box.add_component<SpriteRenderer>();
  r.set_sprite("ui/white");
  r.set_size({2, 2});
  r.set_color(Color(1, 0, 0, 1));

  engine.frames(2);
  EXPECT_FALSE(std::filesystem::exists(path));
  engine.frames(1);
  ASSERT_TRUE(backend.screenshot_written());
  EXPECT_TRUE(engine->quit_requested());
  Image shot = read_image(path);
  ASSERT_EQ(shot.width, 96);
  ASSERT_EQ(shot.height, 64);
  // The middle of the 96 x 64 picture must show the red box and a point near the corner the
  // camera's blue background, so both the clear and the sprite reached the file.
  EXPECT_TRUE(near_color(shot.pixel(48, 32), Color(1, 0, 0, 1)));
  EXPECT_TRUE(near_color(shot.pixel(2, 2), Color(0, 0, 1, 1)));
  EXPECT_EQ(backend.last_frame_stats().cameras, 1);
  EXPECT_EQ(backend.last_frame_stats().draw_calls, 1);
}

TEST_F(WindowBackendTest, AStillFrameKeepsItsPictureUntilTheWindowLosesIt) {
  TestEngine engine;
  auto& backend = engine->attach(std::make_unique<WindowBackend>(engine.engine(), options()));
  // A reference, not a copy: the counters read through it move on as frames run.
  const PresentStats& shown = backend.window().present_stats();
  engine->create_object("camera").add_component<Camera>();
  SceneObject& box = engine->create_object("box");
  SpriteRenderer& r = box.add_component<SpriteRenderer>();
  r.set_sprite("ui/white");
  r.set_color(Color(1, 0, 0, 1));
  engine.frames(3);
  // Three frames of a still scene: the first is presented, the other two are counted as unchanged.
  EXPECT_EQ(shown.presented, 1);
  EXPECT_EQ(shown.unchanged, 2);

  struct Case {
    const char* what;
    std::function<void()> before_frame;
  };
  const Case cases[] = {
      {"exposed", [] { push_window_event(SDL_WINDOWEVENT_EXPOSED); }},
      {"restored after being minimised",
       [&] {
         push_window_event(SDL_WINDOWEVENT_MINIMIZED);
         engine.frames(1);  // paused: draws nothing
         push_window_event(SDL_WINDOWEVENT_RESTORED);
       }},
      {"something moved",
       [&] {
         box.transform().set_position({0.5f, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before the case's own step, because the minimise case runs a frame inside it. That
    // paused frame may add to neither counter, or the sums below would be off. From 1 presented
    // and 2 unchanged, the cases end at 2 and 3, then 3 and 4, then 4 and 5.
    const std::int64_t presented = shown.presented, kept = shown.unchanged;
    c.before_frame();
    engine.frames(1);
    EXPECT_EQ(shown.presented, presented + 1);
    engine.frames(1);
    EXPECT_EQ(shown.presented, presented + 1);
    EXPECT_EQ(shown.unchanged, kept + 1);
  }
}

TEST_F(WindowBackendTest, EveryFrameIsPresentedWhenAskedTo) {
  TestEngine engine;
  WindowBackendOptions o = options();
  o.skip_unchanged_frames = false;
  auto& backend = engine->attach(std::make_unique<WindowBackend>(engine.engine(), o));
  engine->create_object("camera").add_component<Camera>();
  engine.frames(3);
  EXPECT_EQ(backend.window().present_stats().presented, 3);
  EXPECT_EQ(backend.window().present_stats().unchanged, 0);
}

TEST(WindowSize, FitsTheDisplaysUsableAreaKeepingItsShape) {
  struct Case {
    const char* display;
    WindowSize wanted, area, fitted;
  };
  // On the 800 x 570 area, 736 is 92 percent of the width and 414 keeps 16:9; 662 x 373 follows in
  // the same way from 720, rounded to whole pixels. The minimum wins over both the area and the
  // shape, so 300 x 200 still gives 320 x 240. An area of zero leaves the wanted size alone.
  for (const Case& c : {Case{"large display: as asked", {1280, 720}, {1920, 1050}, {1280, 720}},
                        Case{"800 x 600", {1280, 720}, {800, 570}, {736, 414}},
                        Case{"portrait 720 x 1280", {1280, 720}, {720, 1250}, {662, 373}},
                        Case{"tiny: never below 320 x 240", {1280, 720}, {300, 200}, {320, 240}},
                        Case{"no display size known", {1280, 720}, {0, 0}, {1280, 720}}}) {
    SCOPED_TRACE(c.display);
    const WindowSize got = fit_to_area(c.wanted, c.area);
    EXPECT_EQ(got, c.fitted) << got.width << " x " << got.height;
  }
}

}  // namespace
}  // namespace bb::test
