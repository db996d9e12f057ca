// Controls driven by the pointer and the keyboard: dropdown, slider, text field and on-screen
// joysticks.

#include "platform/device/running_platform.hpp"
#include "tests/support/ui/ui_fixture.hpp"

namespace bb::test {
namespace {

// Boots a small scene for each kind of control, feeds it pointer, finger and key events, and
// checks the control's state and the child objects it updates. Each fixture's SetUp describes the
// scene as JSON, in which paths such as Canvas/Region/Caption tie a control to its children. The
// dropdown, slider and text field report to a method on Lobby, and calls() lists those reports in
// order, as the method name followed by any argument. Where a test runs frame() after its events,
// the checks come after that update.
class DropdownControl : public UiWorld {
 protected:
  void SetUp() override {
    // Three options of 60 units each open below the box at y 100..160.
    boot(box("Region", 100, 100, 300, 60,
             R"({"type": "SpriteImage"}, {"type": "Dropdown", "options": ["Europe", "United States", "Asia"],
                 "caption_text": "Canvas/Region/Caption", "on_change_target": "Lobby", "on_change_method": "picked"})",
             box("Caption", 0, 0, 300, 60, R"({"type": "Text"})")) +
         "," + play_button_under_list());
  }
  // A button where the open list will be, to show that the list is on top.
  static std::string play_button_under_list() {
    // The list starts at y 160, so its third option lies at 160 + 2 * 60 = 280, exactly over this
    // button.
    return box(
        "Under", 100, 280, 300, 60,
        R"({"type": "SpriteImage"}, {"type": "Button", "on_click_target": "Lobby", "on_click_method": "clicked"})");
  }
  Dropdown& dropdown() { return control<Dropdown>("Canvas/Region"); }
  std::string caption() { return control<Text>("Canvas/Region/Caption").text; }
};

TEST_F(DropdownControl, PickingAnOptionCallsTheMethodWithItsIndex) {
  EXPECT_EQ(caption(), "Europe");
  click(200, 130);
  ASSERT_TRUE(dropdown().is_open());
  EXPECT_EQ(dropdown().option_rect(2), (Rect{100, 280, 300, 60}));
  click(200, 300);  // the third option, over the button below
  EXPECT_FALSE(dropdown().is_open());
  EXPECT_EQ(dropdown().value(), 2);
  EXPECT_EQ(caption(), "Asia");
  // A single entry also shows that the button underneath was not clicked, as that would have added
  // "clicked".
  EXPECT_EQ(calls(), (std::vector<std::string>{"picked 2"}));
}

TEST_F(DropdownControl, PickingTheSameOptionAgainStillCalls) {
  click(200, 130);
  click(200, 190);  // Europe, already selected
  EXPECT_EQ(calls(), (std::vector<std::string>{"picked 0"}));
}

TEST_F(DropdownControl, APressOutsideTheListOnlyClosesIt) {
  click(200, 130);
  click(1500, 900);
  EXPECT_FALSE(dropdown().is_open());
  EXPECT_TRUE(calls().empty());
  // y 310 is inside the button, 280 to 340. With the list still open, the same click would have
  // picked Asia.
  click(200, 310);  // the button under the list, now reachable
  EXPECT_EQ(calls(), (std::vector<std::string>{"clicked"}));
}

TEST_F(DropdownControl, ValueFromCodeChangesTheCaptionWithoutACall) {
  dropdown().set_value(1);
  EXPECT_EQ(caption(), "United States");
  // Three options give the indexes 0 to 2, so 7 is held to 2.
  dropdown().set_value(7);
  EXPECT_EQ(dropdown().value(), 2);
  control<Text>("Canvas/Region/Caption").text = "asie";  // a caption written by the game stays
  // Gives the dropdown an update in which it could overwrite the caption; the text must survive
  // it.
  frame();
  EXPECT_EQ(caption(), "asie");
  EXPECT_TRUE(calls().empty());
}

class SliderControl : public UiWorld {
 protected:
  void SetUp() override {
    // The fill's anchors span the box, so it would be 400 wide by itself and the slider has to
    // narrow it: at 0.5 it is 200 wide. It is not a pointer target, as it lies over the part being
    // pressed.
    boot(box("Budget", 100, 100, 400, 40,
             R"({"type": "SpriteImage"}, {"type": "Slider", "value": 0.5, "fill": "Canvas/Budget/Fill",
                 "on_change_target": "Lobby", "on_change_method": "slid"})",
             R"({"name": "Fill", "components": [{"type": "UiRect", "anchor_min": [0, 0], "anchor_max": [1, 1],
                 "size": [0, 0]}, {"type": "SpriteImage", "pointer_target": false}]})"));
  }
  Slider& slider() { return control<Slider>("Canvas/Budget"); }
  Rect fill() { return control<UiRect>("Canvas/Budget/Fill").screen_rect(); }
};

TEST_F(SliderControl, ShowsItsValueAsTheFilledPart) {
  EXPECT_EQ(fill(), (Rect{100, 100, 200, 40}));
  slider().set_value(135.0f / 240.0f);
  // 135 / 240 is 0.5625, which makes the fill 225 wide.
  EXPECT_NEAR(fill().w, 400 * 135.0f / 240.0f, 1e-3);
  slider().set_value(3.0f);  // above the maximum: full
  EXPECT_EQ(fill().w, 400);
  EXPECT_TRUE(calls().empty());
}

TEST_F(SliderControl, PressAndDragSetTheValue) {
  // The box runs from x 100 to 500, so the value is (200 - 100) / 400 = 0.25.
  press(200, 120);
  EXPECT_FLOAT_EQ(slider().value(), 0.25f);
  move(900, 120);  // beyond the end
  release(900, 120);
  EXPECT_FLOAT_EQ(slider().value(), 1.0f);
  // Three events give two calls: the move and the release share one position, so the value changes
  // to 1.0 once.
  EXPECT_EQ(calls(), (std::vector<std::string>{"slid 0.250000", "slid 1.000000"}));
}

class TextFieldControl : public UiWorld {
 protected:
  void SetUp() override {
    // The text takes 7 of the 12 characters, leaving room for 5, and the limit and clipboard tests
    // count on that. The shown text begins at x 110, 10 units inside the box.
    boot(box("Name", 100, 100, 600, 80,
             R"({"type": "SpriteImage"}, {"type": "TextInput", "text": "vobu123", "max_characters": 12,
                 "text_component": "Canvas/Name/Shown", "placeholder": "Canvas/Name/Hint",
                 "on_finish_target": "Lobby", "on_finish_method": "ended"})",
             box("Shown", 10, 0, 580, 80, R"({"type": "Text", "horizontal_align": 0})") + "," +
                 box("Hint", 10, 0, 580, 80, R"({"type": "Text", "text": "nickname"})")));
  }
  TextInput& field() { return control<TextInput>("Canvas/Name"); }
  std::string shown() { return control<Text>("Canvas/Name/Shown").text; }
};

TEST_F(TextFieldControl, TypingAndEditingKeys) {
  EXPECT_EQ(shown(), "vobu123");
  EXPECT_FALSE(object_at("Canvas/Name/Hint")->active_self());
  click(690, 140);  // right of the text: caret at the end
  ASSERT_TRUE(field().focused());
  EXPECT_EQ(field().caret(), 7u);
  key(SDLK_BACKSPACE);
  key(SDLK_BACKSPACE);
  key(SDLK_BACKSPACE);
  type("\xC3\xA9t\xC3\xA9");  // été
  frame();
  EXPECT_EQ(field().text(), "vobu\xC3\xA9t\xC3\xA9");
  // From the end, this steps back over the last é, which is one character but two bytes. The next
  // Left, with Shift held, then spans the t before it.
  key(SDLK_LEFT);
  key(SDLK_LEFT, KMOD_LSHIFT);  // select the "t"
  frame();
  EXPECT_EQ(field().selected_text(), "t");
  // Typing replaces the selected t, giving "vobuéxé". Home and Delete then take off the v and
  // leave the caret at 0.
  type("x");
  key(SDLK_HOME);
  key(SDLK_DELETE);
  frame();
  EXPECT_EQ(field().text(), "obu\xC3\xA9x\xC3\xA9");
  EXPECT_EQ(shown(), field().text());
  EXPECT_EQ(field().caret(), 0u);
}

TEST_F(TextFieldControl, PressingPlacesTheCaretAndDraggingSelects) {
  // The text begins at x 100 + 10 = 110, so 111 falls before the middle of the first letter and
  // the caret goes to 0.
  press(111, 140);  // the left edge of the shown text
  EXPECT_EQ(field().caret(), 0u);
  move(690, 140);
  release(690, 140);
  EXPECT_EQ(field().selected_text(), "vobu123");
  type("x");
  frame();
  EXPECT_EQ(field().text(), "x");
}

TEST_F(TextFieldControl, TheLimitCountsCharacters) {
  click(690, 140);
  type("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // 7 more, only 5 fit
  frame();
  // 7 + 5 characters reach the limit of 12, although the text now takes 7 + 5 * 2 = 17 bytes.
  EXPECT_EQ(field().text(), "vobu123\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(TextFieldControl, EnterOrAPressElsewhereEndsTheEdit) {
  click(690, 140);
  type("!");
  key(SDLK_RETURN);
  frame();
  EXPECT_FALSE(field().focused());
  click(690, 140);
  type("?");
  frame();
  // No Enter is sent in this round: the press outside ends the edit and reports the text by
  // itself.
  click(1500, 900);
  EXPECT_FALSE(field().focused());
  // The second edit goes on from the text that the first one left, and each report holds the whole
  // text.
  EXPECT_EQ(calls(), (std::vector<std::string>{"ended vobu123!", "ended vobu123!?"}));
  type("ignored");  // nothing is focused
  frame();
  EXPECT_EQ(field().text(), "vobu123!?");
}

TEST_F(TextFieldControl, EmptyTextShowsThePlaceholder) {
  click(690, 140);
  // Selects the whole text, so that one Backspace empties the field.
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_BACKSPACE);
  frame();
  EXPECT_EQ(field().text(), "");
  EXPECT_TRUE(object_at("Canvas/Name/Hint")->active_self());
}

TEST_F(TextFieldControl, CopyCutAndPasteUseTheClipboard) {
  // SDL's clipboard needs the video subsystem. The offscreen driver provides it without a display,
  // and the variable must be set before the init that reads it.
  ASSERT_EQ(SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  click(690, 140);
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_c, KMOD_LCTRL);
  // Drops the selection and puts the caret at the end, so the paste is added to the text instead
  // of replacing it.
  key(SDLK_END);
  key(SDLK_v, KMOD_LCTRL);
  frame();
  // Pasting all 7 characters would make 14, so just the first 5, "vobu1", are taken.
  EXPECT_EQ(field().text(), "vobu123vobu1");  // the paste is cut at the limit
  key(SDLK_HOME);
  key(SDLK_RIGHT, KMOD_LSHIFT);
  key(SDLK_RIGHT, KMOD_LSHIFT);
  // Cuts "vo", the two characters selected from the start.
  key(SDLK_x, KMOD_LCTRL);
  frame();
  EXPECT_EQ(field().text(), "bu123vobu1");
  SDL_SetClipboardText("line\none\ttab");
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_v, KMOD_LCTRL);  // replaces the selection; control characters are dropped
  frame();
  EXPECT_EQ(field().text(), "lineonetab");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// What a browser's own text field hands over (its whole text and selection) is held to the
// field's limit and characters, the selection moved to where the kept characters are.
TEST_F(TextFieldControl, EditsFromThePageKeepTheLimitAndCharacters) {
  struct Case {
    std::string text;
    // Byte offsets into text, as caret is a byte offset into the kept text.
    std::size_t start, end;
    std::string kept, selected;
    std::size_t caret;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += e;
  // In the first case the tab and the newline are dropped, so the offset 9 becomes 7. In the
  // second, 16 letters are cut to 12 and the end of the selection moves from 16 to 12. Thirteen é
  // take 26 bytes and twelve are kept, 24 bytes, so the limit counts characters. In the fourth,
  // bytes 1 to 3 are the é alone.
  for (const Case& c :
       {Case{"vobu\t12\n3", 9, 9, "vobu123", "", 7}, Case{"abcdefghijklmnop", 2, 16, "abcdefghijkl", "cdefghijkl", 12},
        Case{thirteen, 0, 26, thirteen.substr(0, 24), thirteen.substr(0, 24), 24},
        Case{"x" + e + "y", 1, 3, "x" + e + "y", e, 3}, Case{"", 0, 0, "", "", 0}}) {
    click(690, 140);
    field().take_edit(c.text, c.start, c.end);
    EXPECT_EQ(field().text(), c.kept) << c.text;
    EXPECT_EQ(shown(), c.kept);
    EXPECT_EQ(field().selected_text(), c.selected) << c.text;
    EXPECT_EQ(field().caret(), c.caret) << c.text;
    EXPECT_TRUE(field().focused());
  }
}

TEST_F(TextFieldControl, PhonesGetTheOnScreenKeyboardWhileEditing) {
  struct Case {
    RuntimePlatform platform;
    bool keyboard;
  };
  for (const Case c : {Case{RuntimePlatform::desktop, false}, Case{RuntimePlatform::android, true},
                       Case{RuntimePlatform::iphone, true}}) {
    // Set before the click, because the keyboard is requested when the edit starts. The override
    // is taken back after the loop so that it does not reach later tests.
    override_running_platform(c.platform);
    click(690, 140);
    EXPECT_EQ(screen_keyboard_requested(), c.keyboard);
    // Return ends the edit, and the request for the keyboard must end with it.
    key(SDLK_RETURN);
    frame();
    EXPECT_FALSE(screen_keyboard_requested());
  }
  override_running_platform(std::nullopt);
}

class Joysticks : public UiWorld {
 protected:
  void SetUp() override {
    // Two 300-unit pads: radius 150, centres (300, 800) and (1600, 800).
    const auto pad = [](const std::string& name, float x) {
      // x and 650 are the top left corner; adding half of 300 to each gives the centre, for Move
      // (150 + 150, 650 + 150) = (300, 800).
      return box(name, x, 650, 300, 300,
                 R"({"type": "SpriteImage"}, {"type": "OnScreenJoystick", "name": ")" + name +
                     R"(", "handle": "Canvas/)" + name + R"(/Knob"})",
                 R"({"name": "Knob", "components": [{"type": "UiRect", "size": [100, 100]},
                     {"type": "SpriteImage", "pointer_target": false}]})");
    };
    boot(pad("Move", 150) + "," + pad("Atk", 1450));
  }
};

TEST_F(Joysticks, AxesAndPushDistanceFollowTheFinger) {
  const OnScreenJoystick* move_stick = find_joystick("Move");
  ASSERT_NE(move_stick, nullptr);
  EXPECT_FALSE(move_stick->held());
  struct Step {
    float x, y;
    // vertical is positive upwards, against the direction of screen y: a finger at y 650, above
    // the centre at 800, gives +1.
    float horizontal, vertical, push;
  };
  // The last step is 150 units off on both axes, about 212 from the centre and so beyond the
  // radius of 150. Scaled back to the rim, each axis is 150 / 212.1 = 0.7071 and the push is 1.
  const Step steps[] = {
      {300, 800, 0, 0, 0},                // pressed at the centre
      {375, 800, 0.5f, 0, 0.5f},          // half way right
      {300, 650, 0, 1, 1},                // at the rim, up
      {300, 400, 0, 1, 1},                // beyond the rim: held at 1
      {150, 950, -0.7071f, -0.7071f, 1},  // down-left corner, clamped to the circle
  };
  // The finger goes down once and stays down through the steps, so each motion continues the same
  // hold.
  finger(SDL_FINGERDOWN, 1, steps[0].x, steps[0].y);
  for (const auto& s : steps) {
    finger(SDL_FINGERMOTION, 1, s.x, s.y);
    frame();
    EXPECT_TRUE(move_stick->held());
    EXPECT_NEAR(move_stick->horizontal(), s.horizontal, 1e-3) << s.x << "," << s.y;
    EXPECT_NEAR(move_stick->vertical(), s.vertical, 1e-3) << s.x << "," << s.y;
    EXPECT_NEAR(move_stick->push_distance(), s.push, 1e-3) << s.x << "," << s.y;
  }
  // 150 * 0.7071 = 106.07: the knob stops at the rim and does not follow the finger out to x 150.
  EXPECT_NEAR(control<UiRect>("Canvas/Move/Knob").screen_rect().center().x, 300 - 106.07f, 0.1f);
  finger(SDL_FINGERUP, 1, 150, 950);
  frame();
  EXPECT_FALSE(move_stick->held());
  EXPECT_EQ(move_stick->push_distance(), 0.0f);
  EXPECT_EQ(control<UiRect>("Canvas/Move/Knob").screen_rect().center(), Vec2(300, 800));
}

TEST_F(Joysticks, TwoFingersHoldBothAtOnce) {
  finger(SDL_FINGERDOWN, 1, 300, 800);
  finger(SDL_FINGERDOWN, 2, 1600, 800);
  // The motions come in the opposite order to the presses, so each has to find its stick by finger
  // id, 1 or 2.
  finger(SDL_FINGERMOTION, 2, 1600, 725);
  finger(SDL_FINGERMOTION, 1, 450, 800);
  frame();
  const OnScreenJoystick* m = find_joystick("Move");
  const OnScreenJoystick* a = find_joystick("Atk");
  ASSERT_TRUE(m && a);
  EXPECT_TRUE(m->held() && a->held());
  EXPECT_NEAR(m->horizontal(), 1.0f, 1e-4);
  // 75 units up out of a radius of 150 is 0.5.
  EXPECT_NEAR(a->vertical(), 0.5f, 1e-4);
  finger(SDL_FINGERUP, 2, 1600, 725);
  frame();
  EXPECT_FALSE(a->held());
  EXPECT_TRUE(m->held());  // the other finger still holds its stick
  EXPECT_EQ(a->vertical(), 0.0f);
}

TEST_F(Joysticks, HiddenJoysticksAreNotFound) {
  EXPECT_EQ(find_joystick("Fly"), nullptr);
  // This finger is never lifted. Hiding the stick must end the hold, so that it is not still held
  // when shown again.
  finger(SDL_FINGERDOWN, 1, 400, 800);
  frame();
  object_at("Canvas/Move")->set_active(false);  // the touch group hidden on desktop
  EXPECT_EQ(find_joystick("Move"), nullptr);
  object_at("Canvas/Move")->set_active(true);
  ASSERT_NE(find_joystick("Move"), nullptr);
  EXPECT_FALSE(find_joystick("Move")->held());
}

}  // namespace
}  // namespace bb::test
