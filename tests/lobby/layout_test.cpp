// Every shipped screen at the window sizes players use, from desktop landscape and portrait to
// phones held either way, drawn on a real GL context with SDL's offscreen driver: no control or
// text leaves the screen or is cut off by its own rectangle, and no two things placed side by side
// overlap. On phones (and the portrait desktop window) the lobby and the match HUD also give every
// control a finger's size and every text a readable size. Screenshots of each are written to the
// build folder (layout_<scene>_<w>x<h>.png) for a look. A bottom banner is up, as in the game.
//
// Side by side: the children of one parent. Not counted: backdrops (a plain image with nothing
// under it, or an object stretched over its whole parent), and overlays that cover the screen on
// purpose while shown (the connecting panel, which is checked on its own).

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "design/settings_keys.hpp"
#include "editor/scr_inventory_craft.hpp"
#include "lobby/settings_panel.hpp"
#include "lobby/table.hpp"
#include "match/first_match_hint.hpp"
#include "match/life_record.hpp"
#include "match/ui_player.hpp"
#include "platform/ads/ads_subsystem.hpp"
#include "platform/app/window_backend.hpp"
#include "platform/core/engine.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/gfx/canvas.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/gfx/gfx_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace bb {
using namespace boxbots;
namespace {

struct Size {
  int w, h;
  const char* what;
  bool touch;            // a phone: on-screen controls, and fingers to press with
  bool sized_for_touch;  // controls must take a finger and texts be readable
};
constexpr Size sizes[] = {
    {1280, 720, "landscape", false, false},
    {720, 1280, "portrait", false, true},
    {640, 480, "small", false, false},
    {1920, 1080, "full HD", false, false},
    {2560, 1080, "wide", false, false},
    {390, 844, "phone portrait", true, true},
    {360, 800, "small phone portrait", true, true},
    {844, 390, "phone landscape", true, true},
};

// Screen points (CSS pixels on a phone) a control needs on its shorter side to be pressed with a
// finger, and the smallest text that stays readable.
constexpr float finger = 44.0f;
constexpr float readable = 11.0f;

bool drawn(const SceneObject& o) {
  for (const auto& c : o.components()) {
    if (const auto* t = dynamic_cast<const Text*>(c.get())) {
      if (!t->text.empty()) return true;
    } else if (dynamic_cast<const Graphic*>(c.get()) || dynamic_cast<const Control*>(c.get())) {
      return true;
    }
  }
  return false;
}

bool has_content(const SceneObject& o) {
  if (!o.active_self()) return false;
  if (drawn(o)) return true;
  for (const Transform* c : o.transform().children())
    if (has_content(c->object())) return true;
  return false;
}

bool is_backdrop(const SceneObject& o) {
  const auto* r = o.get_component<UiRect>();
  if (r && r->anchor_min == Vec2(0, 0) && r->anchor_max == Vec2(1, 1)) return true;
  const auto* image = o.get_component<SpriteImage>();
  return image && !image->pointer_target && o.transform().children().empty() && !o.get_component<Control>();
}

bool pressable(const SceneObject& o) {
  for (const auto& c : o.components())
    if (dynamic_cast<const Control*>(c.get()) || dynamic_cast<const OnScreenJoystick*>(c.get())) return true;
  return false;
}

bool overlap(const Rect& a, const Rect& b) {
  const float slack = 0.5f;  // pixels: touching edges are not an overlap
  return a.x + slack < b.right() && b.x + slack < a.right() && a.y + slack < b.bottom() && b.y + slack < a.bottom();
}

std::string path_of(const SceneObject& o) {
  std::string p = o.name();
  for (const Transform* t = o.transform().parent(); t; t = t->parent()) p = t->object().name() + "/" + p;
  return p;
}

// Checks one object and its subtree; `skip` names overlays left out of the sibling rule. With
// `for_touch`, controls must take a finger and texts be readable.
void check_tree(const SceneObject& o, Vec2 screen, const std::set<std::string>& skip, bool for_touch) {
  if (!o.active_self()) return;
  const auto* rect = o.get_component<UiRect>();
  if (rect && drawn(o)) {
    const Rect r = rect->screen_rect();
    EXPECT_TRUE(r.x >= -1 && r.y >= -1 && r.right() <= screen.x + 1 && r.bottom() <= screen.y + 1)
        << path_of(o) << " leaves the screen: " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    if (const auto* t = o.get_component<Text>(); t && !t->text.empty() && rect->canvas()) {
      const float px = t->drawn_size(r.w, rect->canvas()->scale_factor());
      // A text field's line scrolls inside its box (Text::scrolls) instead.
      if (!t->scrolls) {
        const Vec2 extent = gui_canvas()->measure_text(t->text, px);
        EXPECT_LE(extent.x, r.w + 2) << path_of(o) << " cuts its text off: '" << t->text << "'";
      }
      if (for_touch) {
        EXPECT_GE(px / screen_pixels_per_point(), readable)
            << path_of(o) << " is too small to read: '" << t->text << "'";
      }
    }
    if (for_touch && pressable(o)) {
      EXPECT_GE(std::min(r.w, r.h) / screen_pixels_per_point(), finger)
          << path_of(o) << " is too small for a finger: " << r.w << "x" << r.h;
    }
  }
  std::vector<const SceneObject*> placed;
  for (const Transform* c : o.transform().children()) {
    const SceneObject& child = c->object();
    if (has_content(child) && child.get_component<UiRect>() && !is_backdrop(child) && !skip.count(child.name()))
      placed.push_back(&child);
  }
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const Rect a = placed[i]->get_component<UiRect>()->screen_rect();
      const Rect b = placed[j]->get_component<UiRect>()->screen_rect();
      EXPECT_FALSE(overlap(a, b)) << path_of(*placed[i]) << " overlaps " << path_of(*placed[j]);
    }
  for (const Transform* c : o.transform().children()) check_tree(c->object(), screen, skip, for_touch);
}

struct LayoutTest : ::testing::Test {
  void SetUp() override {
    test::shared_offscreen_window(160, 120);  // keeps the GL driver loaded (see gfx_fixture.hpp)
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // Loads the scene in a window of that size, runs `prepare`, draws, writes the screenshot and
  // checks every canvas.
  ~LayoutTest() override { override_running_platform(std::nullopt); }

  // `for_touch`: the scene must be usable with fingers at the size's touch sizes.
  void check(const char* scene, const Size& size, const std::function<void()>& prepare = {},
             const std::set<std::string>& skip = {}, const char* suffix = "", bool for_touch = false) {
    SCOPED_TRACE(std::string(scene) + suffix + " " + size.what);
    override_running_platform(size.touch ? std::optional(RuntimePlatform::android) : std::nullopt);
    test::TempDir data;
    Engine engine(EngineOptions{BB_ASSETS_DIR, data.str(), 1});
    WindowBackendOptions o;
    o.window.width = size.w;
    o.window.height = size.h;
    o.window.offscreen = true;
    o.window.hidden = true;
    o.window.vsync = false;
    o.screenshot_path = std::string(BB_BINARY_DIR) + "/layout_" + scene + suffix + "_" + std::to_string(size.w) + "x" +
                        std::to_string(size.h) + ".png";
    o.screenshot_frame = 3;
    engine.attach(std::make_unique<WindowBackend>(engine, o));
    engine.attach(std::make_unique<SettingsStore>(data.path()));
    // Physics, for the editor's grid to find its cells and keep the design on it.
    if (std::string_view(scene) == "room_craft") {
      std::string error;
      auto physics = PhysicsSettings::load(std::string(BB_ASSETS_DIR) + "/physics.json", &error);
      ASSERT_TRUE(physics) << error;
      engine.attach(std::make_unique<PhysicsWorld>(engine, std::move(*physics)));
    }
    engine.attach(std::make_unique<UiSystem>());
    if (before_load) before_load();
    // The bottom banner the lobby puts up stays on screen through the match and the editor: every
    // screen is laid out around its strip.
    HouseAdOptions quick;
    quick.load_latency = 0.0f;
    auto& ads = engine.attach(std::make_unique<AdsSubsystem>(quick));
    const auto banner = ads.client().create_banner("layout", AdSize::banner(), AdPosition::bottom);
    banner->load(AdRequest{});
    ASSERT_TRUE(engine.load_scene_now(scene));
    engine.frame(1.0f / 60.0f);
    if (prepare) prepare();
    engine.frame(1.0f / 60.0f);
    engine.frame(1.0f / 60.0f);
    const Vec2 screen = screen_size();
    ASSERT_EQ(screen, Vec2(static_cast<float>(size.w), static_cast<float>(size.h)));
    for (SceneObject* root : engine.roots())
      if (root->get_component<Canvas>()) check_tree(*root, screen, skip, for_touch && size.sized_for_touch);
  }

  // Run in each check's engine before its scene loads (what the engine keeps from earlier scenes).
  std::function<void()> before_load;
};

// The header band runs from edge to edge however wide the window is.
void expect_spans_the_window(const char* path) {
  const Rect r = find_object(path)->get_component<UiRect>()->screen_rect();
  EXPECT_NEAR(r.x, 0.0f, 0.5f) << path;
  EXPECT_NEAR(r.w, screen_size().x, 0.5f) << path;
}

TEST_F(LayoutTest, TheLobbyFitsEverySize) {
  for (const Size& s : sizes) {
    // As the player sees it once connected; the connecting panel is checked by itself below.
    check(
        "room_name", s,
        [] {
          find_object("Canvas/Connecting")->set_active(false);
          // The longest lines the lobby says: why the player is back, and about the connection.
          find_object("Canvas/Notice")->get_component<Text>()->text =
              "Returned to the lobby: your robot neither moved\nnor aimed for over 30 s";
          find_object("Canvas/StatusBar/Readable")->get_component<Text>()->text =
              "Server stopped · connecting to United States…";
          find_object("Canvas/StatusBar/Status")->get_component<Text>()->text = "ConnectingToNameServer";
          expect_spans_the_window("Canvas/TopBar");
        },
        {}, "", true);
    check("room_name", s, {}, {"Showcase", "Connecting"}, "_connecting", true);
  }
}

TEST_F(LayoutTest, TheUiScaleTakesEffectInTheLobbyWhichStillFits) {
  struct Case {
    Size size;
    bool grows;  // a larger UI scale enlarges it; else the window holds it no larger
  };
  const Case cases[] = {{sizes[0], true}, {sizes[1], true}, {sizes[2], false}, {sizes[3], true}, {sizes[4], true}};
  for (const Case& c : cases) {
    float play_height = 0.0f;
    const auto measure = [&] {
      play_height = find_object("Canvas/Side/Play")->get_component<UiRect>()->screen_rect().h;
    };
    std::map<float, float> height;
    for (float scale : {1.0f, 1.25f, 0.75f, settings_keys::ui_scale.max}) {
      Canvas::set_user_scale(scale);
      check(
          "room_name", c.size,
          [&] {
            find_object("Canvas/Connecting")->set_active(false);
            measure();
          },
          {}, scale == 1.0f ? "" : "_scaled");
      height[scale] = play_height;
    }
    Canvas::set_user_scale(1.0f);
    SCOPED_TRACE(c.size.what);
    EXPECT_LT(height[0.75f], height[1.0f]) << "a smaller UI scale shrinks it";
    if (c.grows) {
      EXPECT_GT(height[1.25f], height[1.0f] * 1.2f) << "a larger one enlarges it";
      EXPECT_GE(height[settings_keys::ui_scale.max], height[1.25f]);
    } else {
      EXPECT_EQ(height[1.25f], height[1.0f]);
    }
  }
}

TEST_F(LayoutTest, TheLobbyFitsEverySizeWithTheLastMatchSummedUp) {
  // The longest summary a match leaves.
  before_load = [] {
    boxbots::begin_life(1570);
    boxbots::LifeRecord& life = boxbots::life_record();
    life.kills = 128;
    life.score = 12345;
    life.items = 999;
    life.shot_off = 164;
    life.cut_off = 164;
    life.seconds_alive = 3599.0f;
  };
  for (const Size& s : sizes)
    check(
        "room_name", s,
        [] {
          settings().set_int("pointmax", 1700);
          find_object("Canvas/Connecting")->set_active(false);
        },
        {}, "_last_match", true);
}

TEST_F(LayoutTest, TheStartScreenFitsEverySize) {
  for (const Size& s : sizes) check("room_start", s);
}

TEST_F(LayoutTest, TheEditorFitsEverySize) {
  for (const Size& s : sizes) {
    check("room_craft", s, [] { expect_spans_the_window("Canvas/TopBar"); });
    // The longest line the editor tells, and the help panel over everything.
    check(
        "room_craft", s,
        [] {
          auto* craft = Scr_InventoryCraft::In();
          ASSERT_NE(craft, nullptr);
          craft->tell("Save failed: the design could not be stored. Your robot is unchanged; try again.");
          craft->Btn_Help();
        },
        {"HelpPanel"}, "_told");
  }
}

TEST_F(LayoutTest, TheSettingsPanelFitsEverySize) {
  for (const Size& s : sizes)
    check(
        "room_name", s, [] { find_object("Settings")->get_component<SettingsPanel>()->Open(); }, {"Connecting"},
        "_settings", true);
}

TEST_F(LayoutTest, TheMatchHudFitsEverySize) {
  // Scoreboards of long names, bots among them.
  const auto long_names = [] {
    Table* table = find_object("Scoreboard")->get_component<Table>();
    ASSERT_NE(table, nullptr);
    for (const auto& rows : {table->info_player_obj, table->full_rows})
      for (const Ref<SceneObject>& row : rows) row->get_component<Text>()->text = " Robotmaker_2000x [BOT] - 120";
  };
  // The end panel with the budget line of a life that raised the build budget.
  before_load = [] { boxbots::begin_life(1570); };
  for (const Size& s : sizes) {
    check(
        "room_game", s,
        [&] {
          settings().set_int("pointmax", 1700);
          // Every part of the HUD shown at once: the idle warning and the end panel too.
          if (SceneObject* w = find_object("HUD/idle_warning")) {
            w->set_active(true);
            w->get_components_in_children<Text>().front()->text = "Move or you will be returned to the lobby in 10 s";
          }
          // The end panel as a death opens it, with the longest account a robot of 40 blocks gives.
          boxbots::UI_Player* hud = boxbots::UI_Player::In();
          ASSERT_NE(hud, nullptr);
          hud->end_text =
              "Destroyed by Robotmaker_2000x\n128 kills · 12345 score · 999 items · 59:59 alive\n"
              "Blocks shot off 164 · cut off 164 · lost with the core 164";
          hud->getEnd();
          // The first match's hint in the wording this device gets, and its labels for the sticks.
          const auto& kids = hud->transform();
          for (const char* name : {"first_hint", "hint_move", "hint_atk"}) kids.find(name)->object().set_active(true);
          kids.find("first_hint/lines")->object().get_component<Text>()->text = boxbots::FirstMatchHint::lines(s.touch);
          // A full kill feed between nicknames as long as the lobby takes (16 characters).
          for (int i = 0; i < 3; ++i) hud->show_notice("Robotmaker_2000x destroyed Commander_Quinn");
          long_names();
        },
        {}, "", true);
    // The fuller table over the match.
    check(
        "room_game", s,
        [&] {
          long_names();
          find_object("Scoreboard")->get_component<Table>()->Btn_Table();
        },
        {}, "_table", true);
    // The largest UI scale the player can choose still fits.
    Canvas::set_user_scale(settings_keys::ui_scale.max);
    check("room_game", s, long_names, {}, "_scaled", true);
    Canvas::set_user_scale(1.0f);
  }
}

}  // namespace
}  // namespace bb
