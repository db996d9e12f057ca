// Pointer routing: clicks reach the method bound in the scene file, the top-most control takes
// the pointer, looks follow hover and press, and panels get press, drag and release.

#include <cstdlib>

#include "platform/audio/audio_subsystem.hpp"
#include "tests/support/ui/ui_fixture.hpp"

namespace bb::test {
namespace {

const std::string play_button =
    box("Play", 100, 100, 200, 100,
        R"({"type": "SpriteImage"}, {"type": "Button", "on_click_target": "Lobby", "on_click_method": "clicked"})",
        box("Label", 0, 0, 200, 100, R"({"type": "Text", "text": "Play"})"));

class ButtonRouting : public UiWorld {};

TEST_F(ButtonRouting, AClickReachesTheBoundMethod) {
  boot(play_button);
  click(150, 150);  // on the label, which lets the pointer through to its button
  EXPECT_EQ(calls(), (std::vector<std::string>{"clicked"}));
  click(99, 150);   // just outside
  click(300, 150);  // the right edge is outside
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ButtonRouting, AClickSoundsAndAMissDoesNot) {
  boot(play_button);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioSubsystem audio(nullptr);  // the engine's audio: made once there is an engine
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(audio.device_open());
  click(99, 150);
  EXPECT_EQ(audio.effects_started(), 0u);
  click(150, 150);
  EXPECT_EQ(audio.effects_started(), 1u);
}

TEST_F(ButtonRouting, OnlyAPressAndReleaseOverTheButtonIsAClick) {
  boot(play_button);
  press(150, 150);
  release(500, 500);  // let go elsewhere: no click
  press(500, 500);
  release(150, 150);  // pressed elsewhere: no click
  EXPECT_TRUE(calls().empty());
  press(120, 120);
  move(800, 800);
  move(180, 180);  // back over it before letting go
  release(180, 180);
  EXPECT_EQ(calls(), (std::vector<std::string>{"clicked"}));
}

TEST_F(ButtonRouting, TheTopMostControlTakesThePointer) {
  // The cover is drawn after the button (a later sibling) and overlaps its right half.
  boot(play_button + "," + box("Cover", 200, 100, 200, 100, R"({"type": "SpriteImage"})"));
  click(250, 150);
  EXPECT_TRUE(calls().empty());
  click(150, 150);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ButtonRouting, AHigherSortOrderCanvasIsOnTop) {
  boot(play_button, R"({"name": "Popup", "components": [{"type": "Canvas", "sort_order": 5}], "children": [)" +
                        box("Veil", 0, 0, 1920, 1080, R"({"type": "SpriteImage"})") + "]}");
  click(150, 150);
  EXPECT_TRUE(calls().empty());
  find_object("Popup")->set_active(false);
  click(150, 150);
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ButtonRouting, DisabledOrHiddenButtonsDoNothing) {
  boot(play_button);
  control<Button>("Canvas/Play").accepts_input = false;
  click(150, 150);
  control<Button>("Canvas/Play").accepts_input = true;
  object_at("Canvas/Play")->set_active(false);
  click(150, 150);
  EXPECT_TRUE(calls().empty());
}

TEST_F(ButtonRouting, AMissingMethodIsReportedNotCalled) {
  boot(box("Bad", 0, 0, 100, 100,
           R"({"type": "SpriteImage"}, {"type": "Button", "on_click_target": "Lobby", "on_click_method": "nope"})"));
  LogCapture log;
  click(50, 50);
  EXPECT_TRUE(log.contains_substring("has a method 'nope'"));
  EXPECT_TRUE(calls().empty());
}

TEST_F(ButtonRouting, LooksFollowHoverAndPress) {
  boot(play_button);
  auto& b = control<Button>("Canvas/Play");
  EXPECT_EQ(b.look(), ControlLook::normal);
  move(150, 150);
  EXPECT_EQ(b.look(), ControlLook::highlighted);
  mouse(SDL_MOUSEBUTTONDOWN, 150, 150);
  frame();
  EXPECT_EQ(b.look(), ControlLook::pressed);
  EXPECT_EQ(b.tint(), b.pressed_color);
  release(150, 150);
  EXPECT_EQ(b.look(), ControlLook::highlighted);
  move(600, 600);
  EXPECT_EQ(b.look(), ControlLook::normal);
  b.accepts_input = false;
  EXPECT_EQ(b.look(), ControlLook::disabled);
  EXPECT_EQ(b.tinted_graphic(), object_at("Canvas/Play")->get_component<SpriteImage>());
}

// A panel as game code writes one: a component that takes press, drag and release.
class DragPanel : public Component,
                  public PointerPressHandler,
                  public PointerDragHandler,
                  public PointerReleaseHandler {
  BB_COMPONENT(DragPanel)
 public:
  std::vector<std::string> seen;
  void on_pointer_press(const PointerInfo& e) override { note("press", e); }
  void on_pointer_drag(const PointerInfo& e) override { note("drag", e); }
  void on_pointer_release(const PointerInfo& e) override { note("release", e); }

 private:
  void note(const char* what, const PointerInfo& e) {
    seen.push_back(std::string(what) + " " + std::to_string(static_cast<int>(e.position.x)) + "," +
                   std::to_string(static_cast<int>(e.position.y)) + " d" + std::to_string(static_cast<int>(e.delta.x)) +
                   " p" + std::to_string(e.pointer_id));
  }
};
BB_REGISTER_COMPONENT(DragPanel);

class PanelRouting : public UiWorld {
 protected:
  void SetUp() override {
    boot(box("Panel", 500, 200, 800, 600, R"({"type": "DragPanel"})",
             box("Art", 0, 0, 800, 600, R"({"type": "SpriteImage", "pointer_target": false})")));
  }
  std::vector<std::string>& seen() { return control<DragPanel>("Canvas/Panel").seen; }
};

TEST_F(PanelRouting, MouseDragsAreDeliveredUntilReleaseEvenOutside) {
  press(600, 300);
  move(640, 300);
  move(2000, 300);  // beyond the panel and the screen: still its drag
  release(2000, 300);
  move(700, 300);  // no button down: no drag
  EXPECT_EQ(seen(), (std::vector<std::string>{"press 600,300 d0 p-1", "drag 640,300 d40 p-1", "drag 2000,300 d1360 p-1",
                                              "release 2000,300 d0 p-1"}));
}

TEST_F(PanelRouting, TouchesWorkLikeTheMouse) {
  finger(SDL_FINGERDOWN, 3, 600, 300);
  frame();
  finger(SDL_FINGERMOTION, 3, 660, 300);
  frame();
  finger(SDL_FINGERUP, 3, 660, 300);
  frame();
  EXPECT_EQ(seen(), (std::vector<std::string>{"press 600,300 d0 p3", "drag 660,300 d60 p3", "release 660,300 d0 p3"}));
}

TEST_F(PanelRouting, PressesOutsideThePanelAreNotItsOwn) {
  press(100, 100);
  move(600, 300);
  release(600, 300);
  EXPECT_TRUE(seen().empty());
}

}  // namespace
}  // namespace bb::test
