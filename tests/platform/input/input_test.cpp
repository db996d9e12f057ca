// Input mapping from window events: axes, the fire button, keys of this frame, pointer and
// touch positions, controllers plugged in and out while running, and key bindings.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/input/input.hpp"
#include "platform/input/input_subsystem.hpp"
#include "platform/store/settings_store.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// Only the key code is filled in and the scancode stays zero, so these tests rely on keys being
// looked up by code.
SDL_Event key_event(SDL_Keycode code, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = code;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

// Positions are in window points, not pixels. The device id tells a real mouse, here 0, from the
// mouse events SDL makes out of touches, which carry SDL_TOUCH_MOUSEID.
SDL_Event mouse_button(Uint8 button, bool down, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.which = which;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event mouse_motion(int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = which;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// Finger positions are fractions of the window, unlike mouse positions: on a 1000 x 500 screen,
// 0.25 and 0.2 mean the pixel (250, 100).
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST(InputAxes, KeysMapToVerticalAndHorizontal) {
  struct Case {
    std::vector<SDL_Keycode> held;
    float vertical, horizontal;
  };
  // Opposite keys cancel, so W with S gives 1 - 1 = 0, and each axis is worked out on its own, so
  // Right with W gives 1 on both.
  const Case cases[] = {
      {{}, 0, 0},           {{SDLK_w}, 1, 0},         {{SDLK_UP}, 1, 0},         {{SDLK_s}, -1, 0},
      {{SDLK_DOWN}, -1, 0}, {{SDLK_w, SDLK_s}, 0, 0}, {{SDLK_w, SDLK_UP}, 1, 0},  // two keys for one direction do not
                                                                                  // exceed 1
      {{SDLK_a}, 0, -1},    {{SDLK_LEFT}, 0, -1},     {{SDLK_d}, 0, 1},          {{SDLK_RIGHT, SDLK_w}, 1, 1},
  };
  for (const auto& c : cases) {
    // A new Input for each row, so no key stays held from the row before.
    Input in;
    for (auto k : c.held) in.handle_event(key_event(k, true));
    EXPECT_EQ(in.axis("Vertical"), c.vertical) << c.held.size();
    EXPECT_EQ(in.axis("Horizontal"), c.horizontal) << c.held.size();
  }
}

TEST(InputAxes, ReleasingAKeyReturnsTheAxisToRest) {
  Input in;
  in.handle_event(key_event(SDLK_w, true));
  in.end_frame();
  EXPECT_EQ(in.axis("Vertical"), 1.0f);  // held keys survive the end of a frame
  in.handle_event(key_event(SDLK_w, false));
  EXPECT_EQ(in.axis("Vertical"), 0.0f);
  // An axis name that is not known reads as 0 instead of failing.
  EXPECT_EQ(in.axis("Sideways"), 0.0f);
}

TEST(InputButtons, Fire1FromEachSource) {
  struct Case {
    const char* what;
    SDL_Event press, release;
  };
  const Case cases[] = {
      {"left mouse", mouse_button(SDL_BUTTON_LEFT, true, 5, 5), mouse_button(SDL_BUTTON_LEFT, false, 5, 5)},
      {"left ctrl", key_event(SDLK_LCTRL, true), key_event(SDLK_LCTRL, false)},
  };
  for (const auto& c : cases) {
    Input in;
    in.handle_event(c.press);
    EXPECT_TRUE(in.button("Fire1")) << c.what;
    EXPECT_TRUE(in.button_down("Fire1")) << c.what;
    // Ending the frame clears the pressed and released marks but keeps what is held; this is the
    // whole difference between button_down and button.
    in.end_frame();
    EXPECT_TRUE(in.button("Fire1")) << c.what;
    EXPECT_FALSE(in.button_down("Fire1")) << c.what;
    in.handle_event(c.release);
    EXPECT_FALSE(in.button("Fire1")) << c.what;
    EXPECT_TRUE(in.button_up("Fire1")) << c.what;
  }
}

TEST(InputButtons, OtherInputsAreNotFire1) {
  Input in;
  in.handle_event(mouse_button(SDL_BUTTON_RIGHT, true, 5, 5));
  in.handle_event(key_event(SDLK_RCTRL, true));
  in.handle_event(key_event(SDLK_SPACE, true));
  EXPECT_FALSE(in.button("Fire1"));
  // Buttons go by SDL's numbers, where the right one is 3. That it reads as held shows the event
  // did arrive and was left out of Fire1 on purpose.
  EXPECT_TRUE(in.mouse_button(3));
}

TEST(InputButtons, Fire1HeldByTwoSourcesStaysHeldUntilBothLetGo) {
  Input in;
  in.handle_event(key_event(SDLK_LCTRL, true));
  in.handle_event(mouse_button(SDL_BUTTON_LEFT, true, 0, 0));
  // Letting go of one source while the other still holds must not report a release; button_up
  // comes only with the last one.
  in.handle_event(key_event(SDLK_LCTRL, false));
  EXPECT_TRUE(in.button("Fire1"));
  EXPECT_FALSE(in.button_up("Fire1"));
  in.handle_event(mouse_button(SDL_BUTTON_LEFT, false, 0, 0));
  EXPECT_FALSE(in.button("Fire1"));
  EXPECT_TRUE(in.button_up("Fire1"));
}

TEST(InputKeys, PressedThisFrameOnlyInTheFrameOfThePress) {
  Input in;
  in.handle_event(key_event(SDLK_f, true));
  EXPECT_TRUE(in.key_down(Key::f));
  EXPECT_TRUE(in.key(Key::f));
  in.end_frame();
  EXPECT_FALSE(in.key_down(Key::f));
  EXPECT_TRUE(in.key(Key::f));
  // Holding the key makes repeats: they are key presses for text editing, not new presses.
  in.handle_event(key_event(SDLK_f, true, KMOD_NONE, true));
  EXPECT_FALSE(in.key_down(Key::f));
  // The first press went away with end_frame, so the one entry here is the repeat.
  ASSERT_EQ(in.key_presses().size(), 1u);
  EXPECT_TRUE(in.key_presses()[0].repeat);
  in.handle_event(key_event(SDLK_f, false));
  EXPECT_TRUE(in.key_up(Key::f));
  EXPECT_FALSE(in.key(Key::f));
}

TEST(InputKeys, PressesKeepOrderModifiersAndTypedText) {
  Input in;
  in.handle_event(key_event(SDLK_LEFT, true, KMOD_LSHIFT));
  in.handle_event(key_event(SDLK_v, true, KMOD_LCTRL));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The text holds a two-byte UTF-8 sequence and has to come back byte for byte. The bounded copy
  // keeps it within the event's fixed array and terminated.
  SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof text.text.text);
  in.handle_event(text);
  // Typed text joins the same list as the key presses, so a text field can replay keys and
  // characters in the order they came.
  ASSERT_EQ(in.key_presses().size(), 3u);
  EXPECT_EQ(in.key_presses()[0].key, Key::left);
  EXPECT_TRUE(in.key_presses()[0].shift);
  EXPECT_EQ(in.key_presses()[1].key, Key::v);
  EXPECT_TRUE(in.key_presses()[1].ctrl);
  EXPECT_EQ(in.key_presses()[2].text, "h\xC3\xA9");
  EXPECT_EQ(in.text_typed(), "h\xC3\xA9");
  in.end_frame();
  EXPECT_TRUE(in.key_presses().empty());
  EXPECT_TRUE(in.text_typed().empty());
}

TEST(InputPointer, WindowPointsBecomePixels) {
  Input in;
  // 1280 / 640 gives 2 pixels to a point, so the motion to (10, 20) lands on the pixel (20, 40).
  in.set_screen_size({640, 360}, {1280, 720});  // a high-density display
  in.handle_event(mouse_motion(10, 20));
  EXPECT_EQ(in.pointer_position(), Vec2(20, 40));
  // A button event carries its own position and moves the pointer without any motion event before
  // it.
  in.handle_event(mouse_button(SDL_BUTTON_LEFT, true, 640, 360));
  EXPECT_EQ(in.pointer_position(), Vec2(1280, 720));

  // A window resize keeps the pixel ratio.
  SDL_Event resize{};
  resize.type = SDL_WINDOWEVENT;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  // The event gives the new size in points, 800 x 400; at the kept ratio of 2 the screen becomes
  // 1600 x 800 pixels.
  resize.window.data1 = 800;
  resize.window.data2 = 400;
  in.handle_event(resize);
  EXPECT_EQ(in.screen_size(), Vec2(1600, 800));
  in.handle_event(mouse_motion(400, 100));
  EXPECT_EQ(in.pointer_position(), Vec2(800, 200));
  // Only y is turned over: 800 pixels of height less 200 from the top is 600 from the bottom.
  EXPECT_EQ(in.pointer_screen_point(), Vec2(800, 600)) << "camera screen points count from the bottom";
}

TEST(InputPointer, TouchesAreTrackedAndSeenOnce) {
  Input in;
  in.set_screen_size({1000, 500}, {1000, 500});
  in.handle_event(finger(SDL_FINGERDOWN, 7, 0.25f, 0.2f));
  // The window library also reports the first finger as a mouse; that copy is ignored.
  in.handle_event(mouse_button(SDL_BUTTON_LEFT, true, 250, 100, SDL_TOUCH_MOUSEID));
  in.handle_event(finger(SDL_FINGERDOWN, 8, 0.5f, 0.5f));
  ASSERT_EQ(in.touches().size(), 2u);
  EXPECT_EQ(in.touches()[0].position, Vec2(250, 100));
  EXPECT_EQ(in.touches()[0].phase, Touch::Phase::began);
  EXPECT_FALSE(in.button("Fire1"));
  // One event for each finger: the mouse copy between them adds none, and a touch does not press
  // Fire1 either.
  ASSERT_EQ(in.pointer_events().size(), 2u);
  EXPECT_EQ(in.pointer_events()[0].pointer_id, 7);
  EXPECT_EQ(in.pointer_events()[0].phase, PointerPhase::pressed);

  in.end_frame();
  // The finger is still down but has sent nothing since, so end_frame turns its phase from began
  // to stationary.
  EXPECT_EQ(in.touches()[0].phase, Touch::Phase::stationary);
  in.handle_event(finger(SDL_FINGERMOTION, 7, 0.3f, 0.2f));
  // A lifted finger stays in the list as ended until the next end_frame, so code that looks once a
  // frame still sees it go.
  in.handle_event(finger(SDL_FINGERUP, 8, 0.5f, 0.5f));
  EXPECT_EQ(in.touches()[0].phase, Touch::Phase::moved);
  EXPECT_EQ(in.touches()[1].phase, Touch::Phase::ended);
  ASSERT_EQ(in.pointer_events().size(), 2u);
  EXPECT_EQ(in.pointer_events()[1].phase, PointerPhase::released);
  EXPECT_FALSE(in.pointer_events()[1].down);

  in.end_frame();
  ASSERT_EQ(in.touches().size(), 1u);  // ended touches are gone the frame after
  EXPECT_EQ(in.touches()[0].id, 7);
}

// An Input becomes the current one when it is made while an engine exists, and its destruction
// hands the place back to the one before. The nested scopes check this step by step: inner, then
// outer, then the idle fallback, which is returned when no other is current.
TEST(InputCurrent, TheNewestInputOfTheEngineIsCurrent) {
  Input& idle = input();
  {
    Input without_engine;  // nobody's
    EXPECT_EQ(&input(), &idle);
  }
  test::TestEngine engine;
  {
    Input outer;
    EXPECT_EQ(&input(), &outer);
    {
      Input inner;
      EXPECT_EQ(&input(), &inner);
    }
    EXPECT_EQ(&input(), &outer);
  }
  EXPECT_EQ(&input(), &idle);
  // The fallback can be read like any other Input and has nothing pushed.
  EXPECT_EQ(input().axis("Vertical"), 0.0f);
}

// Controllers through the window library's virtual devices: plugged in and out at run time,
// sticks with their dead zone, the trigger and the A button.
class InputControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL holds back joystick input from a program without focus, and these tests have no window
    // that could have it. The hint is set before the subsystem is created.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    subsystem_ = std::make_unique<InputSubsystem>();
    drain();
  }
  void TearDown() override {
    // Goes from the last index down, because detaching a device moves the later ones forward and
    // counting up would skip some.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    // Has to come before the reset, since draining hands the events to the subsystem's input.
    drain();
    subsystem_.reset();
  }
  Input& in() { return subsystem_->input(); }

  // Returns SDL's device index, or a negative number on failure. The device has as many axes and
  // buttons as SDL's controller enums, so their constants can serve directly as joystick indices.
  // Draining here lets the input learn of the controller before the caller goes on.
  int plug_in() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    drain();
    return index;
  }
  // Counts virtual devices only: the counter moves on just when the first condition holds, so a
  // real controller on the machine does not shift the numbering. SDL finds a joystick by instance
  // id only once it has been opened, so this works after the input has handled the event of its
  // arrival. The result is null when there are fewer devices than asked for.
  SDL_Joystick* joystick(std::size_t nth = 0) {
    std::size_t seen = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickIsVirtual(i) && seen++ == nth)
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    return nullptr;
  }
  void set_axis(SDL_GameControllerAxis axis, Sint16 value, std::size_t nth = 0) {
    SDL_JoystickSetVirtualAxis(joystick(nth), axis, value);
    drain();
  }
  void set_button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick(), button, down ? 1 : 0);
    drain();
  }
  // Changes to a virtual device reach the input only through this step: SDL first reads the new
  // state and queues events for it, then the whole queue goes to handle_event. Every helper that
  // changes a device ends with it, and a test that detaches one has to call it itself.
  void drain() {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) in().handle_event(e);
  }

  std::unique_ptr<InputSubsystem> subsystem_;
};

TEST_F(InputControllers, PluggedInAndOutWhileRunning) {
  ASSERT_EQ(in().controller_count(), 0u);
  const int index = plug_in();
  ASSERT_GE(index, 0) << SDL_GetError();
  EXPECT_EQ(in().controller_count(), 1u);
  // SDL counts a stick pushed up as negative, while the axis counts forward as positive.
  set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  EXPECT_EQ(in().axis("Vertical"), 1.0f);

  SDL_JoystickDetachVirtual(index);
  drain();
  EXPECT_EQ(in().controller_count(), 0u);
  EXPECT_EQ(in().axis("Vertical"), 0.0f);  // a stick that is gone leaves nothing pushed

  plug_in();
  EXPECT_EQ(in().controller_count(), 1u);
}

TEST_F(InputControllers, LeftStickPassesADeadZone) {
  ASSERT_GE(plug_in(), 0) << SDL_GetError();
  struct Case {
    Sint16 raw_x, raw_y;
    float horizontal, vertical;
  };
  // The dead zone of 0.2 works on each axis by itself. With x and y both half way, a zone around
  // the centre would measure a push of about 0.71 and give about 0.45 for each, not 0.375. Full
  // deflection reaches 1 either way, although the raw range goes one step further on the negative
  // side.
  const Case cases[] = {
      {0, 0, 0.0f, 0.0f},
      {6000, -6000, 0.0f, 0.0f},  // inside the dead zone (about 0.18)
      {32767, 0, 1.0f, 0.0f},
      {-32768, 32767, -1.0f, -1.0f},
      {16384, -16384, 0.375f, 0.375f},  // half way: (0.5 - 0.2) / 0.8, y up is positive
  };
  for (const auto& c : cases) {
    // Both axes are set for every row, so nothing is left over from the row before on the shared
    // controller.
    set_axis(SDL_CONTROLLER_AXIS_LEFTX, c.raw_x);
    set_axis(SDL_CONTROLLER_AXIS_LEFTY, c.raw_y);
    EXPECT_NEAR(in().axis("Horizontal"), c.horizontal, 1e-3) << c.raw_x;
    EXPECT_NEAR(in().axis("Vertical"), c.vertical, 1e-3) << c.raw_y;
  }
}

TEST_F(InputControllers, StickAndKeysTogetherStayWithinRange) {
  ASSERT_GE(plug_in(), 0) << SDL_GetError();
  set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  in().handle_event(key_event(SDLK_d, true));
  // Stick and key would add up to 2; the sum is limited to 1.
  EXPECT_EQ(in().axis("Horizontal"), 1.0f);
  in().handle_event(key_event(SDLK_a, true));
  in().handle_event(key_event(SDLK_d, false));
  // The stick still pushes right by 1 and the A key left by 1, so they cancel: neither source
  // overrides the other.
  EXPECT_NEAR(in().axis("Horizontal"), 0.0f, 1e-6);
}

TEST_F(InputControllers, TriggerPastHalfWayOrButtonAFires) {
  ASSERT_GE(plug_in(), 0) << SDL_GetError();
  // A virtual device's trigger axis spans the full range; the controller reports it as 0..1.
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -10000);  // about 0.35
  EXPECT_FALSE(in().button("Fire1"));
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 10000);  // about 0.65
  EXPECT_TRUE(in().button("Fire1"));
  EXPECT_TRUE(in().button_down("Fire1"));
  // Released means the lowest raw value, not 0, which on this full range would be a trigger pulled
  // half way.
  set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  EXPECT_FALSE(in().button("Fire1"));
  set_button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(in().button("Fire1"));
  // B is pressed while A is still held, so the last check shows that B neither fires nor keeps
  // Fire1 held once A is released.
  set_button(SDL_CONTROLLER_BUTTON_B, true);
  set_button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_FALSE(in().button("Fire1"));
}

TEST_F(InputControllers, OneControllerUnpluggedMidMatchLeavesTheOtherWorking) {
  const int first = plug_in();
  ASSERT_GE(first, 0) << SDL_GetError();
  ASSERT_GE(plug_in(), 0) << SDL_GetError();
  set_button(SDL_CONTROLLER_BUTTON_Y, true);  // the first controller's rebuild button
  EXPECT_TRUE(in().action_down("rebuild"));
  in().end_frame();
  EXPECT_FALSE(in().action_down("rebuild")) << "pressed in one frame only";
  EXPECT_TRUE(in().action("rebuild"));
  // The last argument picks the second controller, while set_button works on the first; what each
  // one holds can then be told apart after the first is unplugged.
  set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767, 1);

  SDL_JoystickDetachVirtual(first);
  drain();
  EXPECT_EQ(in().controller_count(), 1u);
  EXPECT_FALSE(in().action("rebuild")) << "a button of a controller that is gone is not held";
  EXPECT_EQ(in().axis("Horizontal"), 1.0f) << "the other controller still steers";
}

// Key bindings: rebound keys drive at once, a key moves between actions instead of doing two
// things, and the set survives in the settings store (damaged entries fall back to defaults).
TEST(InputBindings, ReboundKeysTakeEffectAtOnce) {
  Input in;
  ASSERT_TRUE(in.bindings().set("drive_forward", Key::i));
  in.handle_event(key_event(SDLK_w, true));
  EXPECT_EQ(in.axis("Vertical"), 0.0f) << "W no longer drives";
  in.handle_event(key_event(SDLK_i, true));
  EXPECT_EQ(in.axis("Vertical"), 1.0f);
  in.handle_event(key_event(SDLK_UP, true));
  in.handle_event(key_event(SDLK_i, false));
  EXPECT_EQ(in.axis("Vertical"), 1.0f) << "arrows keep driving";

  ASSERT_TRUE(in.bindings().set("rebuild", Key::g));
  in.handle_event(key_event(SDLK_f, true));
  EXPECT_FALSE(in.action_down("rebuild"));
  in.handle_event(key_event(SDLK_g, true));
  EXPECT_TRUE(in.action_down("rebuild"));

  // The action "fire" and the button "Fire1" share one binding, so the new key has to show up
  // under both names.
  ASSERT_TRUE(in.bindings().set("fire", Key::space));
  in.handle_event(key_event(SDLK_SPACE, true));
  EXPECT_TRUE(in.button("Fire1"));
  EXPECT_TRUE(in.action("fire"));
}

TEST(InputBindings, AKeyTakenFromAnotherActionSwapsAndUnknownsAreRefused) {
  KeyBindings b;
  // A swap leaves no action without a key and no key with two actions: turn_left gives up A for D,
  // and turn_right gets A.
  ASSERT_TRUE(b.set("turn_left", Key::d));  // D was "turn_right"
  EXPECT_EQ(b.key("turn_left"), Key::d);
  EXPECT_EQ(b.key("turn_right"), Key::a) << "the other action takes the old key";
  // A refused change is reported by the return value, for an unknown action as for an unknown key;
  // asking for the key of an unknown action gives Key::unknown.
  EXPECT_FALSE(b.set("jump", Key::j));
  EXPECT_FALSE(b.set("fire", Key::unknown));
  EXPECT_EQ(b.key("jump"), Key::unknown);
  b.reset();
  EXPECT_EQ(b, KeyBindings{});
}

TEST(InputBindings, PersistInTheSettingsStoreAndDamagedEntriesFallBack) {
  test::TempDir dir;
  KeyBindings saved;
  saved.set("drive_forward", Key::i);
  saved.set("scoreboard", Key::f5);
  {
    // This store is closed before the next one opens on the same directory, so the loaded bindings
    // must come from what was written there.
    SettingsStore store(dir.path());
    saved.save(store);
  }
  SettingsStore store(dir.path());
  KeyBindings loaded;
  loaded.load(store);
  EXPECT_EQ(loaded, saved);
  // Entries are named "key_" plus the action and hold the key's name as text, not its number in
  // the enum.
  EXPECT_EQ(store.get_string("key_scoreboard"), "f5");

  store.set_string("key_rebuild", "no_such_key");
  store.set_string("key_turn_left", "i");  // already drive_forward's
  // Loads over bindings that already hold the saved keys. A name that matches no key gives rebuild
  // its default F, and a key already taken by drive_forward gives turn_left its default A, while
  // drive_forward keeps I.
  loaded.load(store);
  EXPECT_EQ(loaded.key("rebuild"), Key::f);
  EXPECT_EQ(loaded.key("turn_left"), Key::a);
  EXPECT_EQ(loaded.key("drive_forward"), Key::i);
}

TEST(InputBindings, KeyNamesRoundTripAndReadWell) {
  // Goes through the enum by number, so a key without a name, or with the name of another key,
  // fails here; saved bindings depend on names leading back to the same key.
  for (std::size_t i = 1; i < key_count; ++i) {
    const Key k = static_cast<Key>(i);
    EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
  }
  EXPECT_EQ(key_label(Key::left_ctrl), "Left Ctrl");
  EXPECT_EQ(key_label(Key::w), "W");
  EXPECT_EQ(key_from_name(""), Key::unknown);
}

}  // namespace
}  // namespace bb
