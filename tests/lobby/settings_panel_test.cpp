// The shipped lobby's settings panel: every change is stored at once and takes effect at once
// (key bindings, UI scale, volume and mute), a key can be rebound from the panel, and a reset
// brings every setting back to its default; what is stored is what the next start reads, and
// what the panel shows of a stored value is what the game does with it.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "design/settings_keys.hpp"
#include "lobby/settings_panel.hpp"
#include "platform/audio/audio_subsystem.hpp"
#include "platform/core/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
using namespace boxbots;
namespace {

struct SettingsPanelTest : ::testing::Test {
  SettingsPanelTest() {
    engine.attach(std::make_unique<SettingsStore>(data.path()));
    engine.attach(std::make_unique<UiSystem>());
    EXPECT_TRUE(engine.load_scene_now("room_name"));
    frame();
  }
  ~SettingsPanelTest() override { Canvas::set_user_scale(1.0f); }
  void frame() {
    engine.frame(1.0f / 60.0f);
    in.end_frame();
  }
  void press(SDL_Keycode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    in.handle_event(e);
    frame();
    e.type = SDL_KEYUP;
    in.handle_event(e);
  }
  static SettingsPanel& panel() { return *find_object("Settings")->get_component<SettingsPanel>(); }
  static Button& row(int i) {
    return *find_object("Canvas/SettingsPanel/Box/Keys/Row" + std::to_string(i))->get_component<Button>();
  }
  static std::string row_text(int i) {
    return find_object("Canvas/SettingsPanel/Box/Keys/Row" + std::to_string(i) + "/Label")->get_component<Text>()->text;
  }

  test::TempDir data;
  Engine engine{EngineOptions{BB_ASSETS_DIR, data.str(), 1}};
  Input in;
};

TEST_F(SettingsPanelTest, RebindingAKeyIsStoredAndDrivesAtOnce) {
  ASSERT_FALSE(panel().is_open());
  find_object("Canvas/SettingsButton")->get_component<Button>()->press();
  ASSERT_TRUE(panel().is_open());
  EXPECT_EQ(row_text(0), "Drive forward: W");
  EXPECT_EQ(row_text(3), "Fire: Left Ctrl");

  row(0).press();
  frame();
  EXPECT_EQ(row_text(0), "Drive forward: press a key…");
  press(SDLK_i);
  EXPECT_EQ(panel().waiting_for(), -1);
  EXPECT_EQ(row_text(0), "Drive forward: I");
  EXPECT_EQ(settings().get_string("key_drive_forward"), "i");
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.sym = SDLK_i;
  in.handle_event(down);
  EXPECT_EQ(in.axis("Vertical"), 1.0f);
  frame();

  // Escape ends a wait without changing anything, then closes the panel.
  row(4).press();
  frame();
  press(SDLK_ESCAPE);
  EXPECT_EQ(row_text(4), "Rebuild: F");
  EXPECT_TRUE(panel().is_open());
  press(SDLK_ESCAPE);
  EXPECT_FALSE(panel().is_open());

  // What the next start reads.
  KeyBindings next;
  next.load(settings());
  EXPECT_EQ(next.key("drive_forward"), Key::i);
}

TEST_F(SettingsPanelTest, TheRowsOfferOnlyKeysThatDoSomethingInAMatchAndEachRebindsItsOwnAction) {
  // The robot has no reverse: a "Drive back" key would do nothing.
  const std::vector<std::string> expected = {"Drive forward: W", "Turn left: A", "Turn right: D",
                                             "Fire: Left Ctrl",  "Rebuild: F",   "Scoreboard: Tab"};
  panel().Open();
  frame();
  const auto rows = find_object("Canvas/SettingsPanel/Box/Keys")->transform().children();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(row_text(static_cast<int>(i)), expected[i]);

  // A row past the unlisted action rebinds its own action, not the one at its index.
  row(1).press();
  frame();
  EXPECT_EQ(row_text(1), "Turn left: press a key…");
  EXPECT_EQ(row_text(2), "Turn right: D");
  press(SDLK_j);
  EXPECT_EQ(row_text(1), "Turn left: J");
  EXPECT_EQ(settings().get_string("key_turn_left"), "j");
  EXPECT_EQ(in.bindings().key("drive_back"), Key::s) << "the unlisted action keeps its key";
}

TEST_F(SettingsPanelTest, SoundFullscreenAndScaleAreStoredAndAResetRestoresEveryDefault) {
  panel().Open();
  panel().SetVolume(0.3f);
  panel().ToggleMute();
  panel().SetUiScale(1.25f);
  panel().SetUiScale(9.0f);  // beyond the range: held at the largest scale
  panel().ToggleFullscreen();
  in.bindings().set("fire", Key::space);
  EXPECT_FLOAT_EQ(settings().get_float("volume"), 0.3f);
  EXPECT_EQ(settings().get_int("mute"), 1);
  EXPECT_FLOAT_EQ(settings().get_float("ui_scale"), settings_keys::ui_scale.max);
  EXPECT_FLOAT_EQ(Canvas::user_scale(), settings_keys::ui_scale.max) << "applied at once";
  EXPECT_EQ(settings().get_int("fullscreen"), 1);
  EXPECT_EQ(find_object("Canvas/SettingsPanel/Box/Mute/Label")->get_component<Text>()->text, "SOUND: OFF");

  panel().ResetDefaults();
  EXPECT_FLOAT_EQ(settings().get_float("volume"), 0.8f);
  EXPECT_EQ(settings().get_int("mute"), 0);
  EXPECT_FLOAT_EQ(settings().get_float("ui_scale"), 1.0f);
  EXPECT_FLOAT_EQ(Canvas::user_scale(), 1.0f);
  EXPECT_EQ(settings().get_int("fullscreen"), 0);
  EXPECT_EQ(in.bindings(), KeyBindings{});
  EXPECT_EQ(settings().get_string("key_fire"), "left_ctrl");
}

TEST_F(SettingsPanelTest, AStoredValueIsShownAsTheSoundPlaysItAndTheScreensAreScaled) {
  struct Case {
    const char* what;
    std::function<void(SettingsStore&)> store;
    float volume;
    float ui_scale;
  };
  const Case cases[] = {
      {"nothing stored", [](SettingsStore&) {}, 0.8f, 1.0f},
      {"in range", [](SettingsStore& s) { s.set_float("volume", 0.3f), s.set_float("ui_scale", 1.25f); }, 0.3f, 1.25f},
      {"above the range", [](SettingsStore& s) { s.set_float("volume", 1.5f), s.set_float("ui_scale", 1.8f); }, 1.0f,
       1.5f},
      {"below the range", [](SettingsStore& s) { s.set_float("volume", -0.5f), s.set_float("ui_scale", 0.5f); }, 0.0f,
       0.75f},
      {"not a number", [](SettingsStore& s) { s.set_float("volume", NAN), s.set_float("ui_scale", INFINITY); }, 0.8f,
       1.0f},
      {"another type", [](SettingsStore& s) { s.set_string("volume", "loud"), s.set_int("ui_scale", 2); }, 0.8f, 1.0f},
  };
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const Case& c : cases) {
    settings().delete_key("volume");
    settings().delete_key("ui_scale");
    c.store(settings());
    AudioSubsystem audio(&settings());
    panel().Open();
    EXPECT_FLOAT_EQ(audio.master_volume(), c.volume) << c.what << ": heard";
    EXPECT_FLOAT_EQ(panel().slider_volume->value(), c.volume) << c.what << ": shown";
    EXPECT_FLOAT_EQ(panel().slider_ui_scale->value(), c.ui_scale) << c.what;
    EXPECT_EQ(panel().txt_ui_scale->text, str("UI SCALE ", std::lround(c.ui_scale * 100), " %")) << c.what;
  }
  unsetenv("SDL_AUDIODRIVER");
  // The sliders span exactly what the settings take.
  EXPECT_EQ(panel().slider_volume->min_value, settings_keys::volume.min);
  EXPECT_EQ(panel().slider_volume->max_value, settings_keys::volume.max);
  EXPECT_EQ(panel().slider_ui_scale->min_value, settings_keys::ui_scale.min);
  EXPECT_EQ(panel().slider_ui_scale->max_value, settings_keys::ui_scale.max);
}

}  // namespace
}  // namespace bb
