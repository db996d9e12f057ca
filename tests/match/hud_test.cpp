// HUD, camera follower and minimap: what the player sees of the local robot, the rebuild button
// and end panel timers, the touch-or-keys choice, the camera's trailing and the editor viewport.

#include "match/follow_target.hpp"
#include "match/mini_map.hpp"
#include "match/ui_player.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/gfx/camera.hpp"
#include "platform/gfx/graphics.hpp"
#include "platform/gfx/render_texture.hpp"
#include "platform/ui/raw_image.hpp"
#include "platform/ui/text.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

using HudTest = MatchFixture;

// Returns a reference into the live Text component, so it is good only while that HUD exists. The
// name is a path under the HUD and must lead to an object with a Text.
const std::string& text_of(const char* name) { return hud_child(name).get_component<bb::Text>()->text; }

TEST_F(HudTest, LocalRobotRegistersWithHudAndCameraAndTheTextsKeepTheirLastValues) {
  in_scene("room_game");
  bb::SceneObject& r = robot("Player", {12, 8, 0});
  robot("AI01", {0, 0, 0});  // bots register nothing
  engine.frames(1);
  ASSERT_EQ(UI_Player::In()->player.get(), &control(r));
  EXPECT_EQ(FollowTarget::In()->target.get(), &r.transform());
  // The fixture's scene gives the camera no such child, so it has to be made at run time. The
  // position checked is local: zero means centred on the camera, wherever the robot at (12, 8)
  // takes it.
  bb::Transform* make = FollowTarget::In()->transform().find("Make");
  ASSERT_NE(make, nullptr);
  EXPECT_EQ(make->local_position(), (bb::Vec3{0, 0, 0}));

  control(r).player_score = 30;
  control(r).player_box = -15;
  engine.frames(1);
  EXPECT_EQ(text_of("score"), "30");
  EXPECT_EQ(text_of("box"), "-15");

  // Two frames let the removal finish. The HUD's reference then reads as empty, and with no robot
  // to read from, the score text stays at 30.
  bb::destroy(r);
  engine.frames(2);
  EXPECT_FALSE(UI_Player::In()->player);
  EXPECT_EQ(text_of("score"), "30");
  // There is no expectation here: the call passes by returning with the player reference empty.
  UI_Player::In()->rebxx();  // no robot: nothing happens
}

TEST_F(HudTest, EndPanelOpensThenTheDeviceDisconnectsSixtySecondsLater) {
  in_scene("room_game");
  UI_Player& hud = *UI_Player::In();
  // Times count from this call: at 1.9 s the panel is still shut, at 2.1 s it is open.
  hud.invoke("getEnd", 2.0f);
  engine.run_for(1.9, 0.1f);
  EXPECT_FALSE(hud_child("end").active_self());
  engine.run_for(0.2, 0.1f);
  EXPECT_TRUE(hud_child("end").active_self());
  // The 60 s start when the panel opens, not at the invoke, so the disconnect is due at 62 s:
  // still connected at 61.8 s, gone by 62.2 s.
  engine.run_for(59.7, 0.1f);
  EXPECT_TRUE(net->is_connected());
  engine.run_for(0.4, 0.1f);
  EXPECT_FALSE(net->is_connected());
}

TEST_F(HudTest, RebuildButtonComesBackWithDelayReBox) {
  in_scene("room_game");
  // The scene starts the button active, so it must be hidden first or its return would prove
  // nothing.
  hud_child("rebox").set_active(false);
  UI_Player::In()->invoke("delayReBox", 60.0f);
  engine.run_for(59.9, 0.1f);
  EXPECT_FALSE(hud_child("rebox").active_self());
  engine.run_for(0.2, 0.1f);
  EXPECT_TRUE(hud_child("rebox").active_self());
}

TEST_F(HudTest, OnScreenControlsOnlyOnPhones) {
  struct Case {
    bb::RuntimePlatform platform;
    bool mobile;
  } cases[] = {{bb::RuntimePlatform::desktop, false},
               {bb::RuntimePlatform::android, true},
               {bb::RuntimePlatform::iphone, true}};
  for (const Case& c : cases) {
    // The override has to be in place before the scene loads, and each case loads the scene again
    // to get a new HUD.
    bb::override_running_platform(c.platform);
    in_scene("room_game");
    EXPECT_EQ(UI_Player::In()->mobile, c.mobile);
    EXPECT_EQ(hud_child("controls").active_self(), c.mobile);
  }
  // Clears the override so that later tests don't run as a phone.
  bb::override_running_platform(std::nullopt);
}

TEST_F(HudTest, CameraCoversItsFractionOfTheRemainingDistanceEachFrameKeepingItsDepth) {
  in_scene("room_game");
  FollowTarget& cam = *FollowTarget::In();
  bb::SceneObject& goal = bb::create_object("goal");
  goal.transform().set_position({10, -20, 0});
  engine.frames(1);
  EXPECT_EQ(cam.transform().position(), (bb::Vec3{0, 0, -10}));  // no target: stays
  // The fraction is 0.15: from (0, 0) towards (10, -20) the first frame reaches (1.5, -3). The
  // goal's z of 0 is ignored, and the camera stays at -10.
  cam.target.reset(&goal.transform());
  engine.frames(1);
  EXPECT_NEAR(cam.transform().position().x, 1.5f, 1e-5f);
  EXPECT_NEAR(cam.transform().position().y, -3.0f, 1e-5f);
  // A much shorter frame still covers the full 15% of what is left: 1.5 + 8.5 * 0.15 = 2.775.
  engine.frames(1, 1.0f / 240.0f);  // not scaled by frame time
  EXPECT_NEAR(cam.transform().position().x, 1.5f + 8.5f * 0.15f, 1e-5f);
  EXPECT_EQ(cam.transform().position().z, -10.0f);
}

TEST_F(HudTest, EditorViewportKeepsItsAspectWithBarsTheMatchLeavesItAlone) {
  struct Case {
    bb::Vec2 screen;
    // Expected x, y, width and height as fractions of the screen, for a kept aspect of 1.775.
    // 1920x1080 is slightly wider, so the width shrinks to 0.9984 with side bars of 0.0008;
    // 1024x768 is narrower, so the height shrinks to 0.751 with bars of 0.124 above and below.
    bb::Vec4 viewport;
  } cases[] = {
      {{1920, 1080}, {(1 - 1.775f / (16.0f / 9.0f)) / 2, 0, 1.775f / (16.0f / 9.0f), 1}},
      {{1024, 768}, {0, (1 - (4.0f / 3.0f) / 1.775f) / 2, 1, (4.0f / 3.0f) / 1.775f}},
  };
  auto viewport = [] {
    const bb::Rect r = FollowTarget::In()->object().get_component<bb::Camera>()->viewport();
    return bb::Vec4{r.x, r.y, r.w, r.h};
  };
  for (const Case& c : cases) {
    bb::set_headless_screen_size(c.screen);
    in_scene("room_craft");
    const bb::Vec4 v = viewport();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.viewport[i], 1e-5f) << c.screen.x;
  }
  // The screen is still 1024x768 from the last case, so a full viewport shows that the match scene
  // adds no bars even where the editor would.
  in_scene("room_game");
  EXPECT_EQ(viewport(), (bb::Vec4{0, 0, 1, 1}));
  bb::set_headless_screen_size({1280, 720});
}

TEST_F(HudTest, MiniMapCameraDrawsIntoASquareTextureShownOnTheHud) {
  assets.scene("minimap", R"([
    {"name": "hud", "components": [{"type": "Canvas"}],
     "children": [{"name": "map", "components": [{"type": "UiRect"}, {"type": "RawImage"}]}]},
    {"name": "minimap", "components": [{"type": "MiniMap", "rawimage": "hud/map", "cam": "minimap/camera"}],
     "children": [{"name": "camera", "active": false, "components": [{"type": "Camera", "size": 75}]}]}])");
  in_scene("minimap");
  auto* raw = bb::find_object("hud/map")->get_component<bb::RawImage>();
  bb::SceneObject& camera = bb::find_object("minimap")->transform().find("camera")->object();
  ASSERT_TRUE(raw->texture);
  const auto& target = camera.get_component<bb::Camera>()->target();
  ASSERT_TRUE(target);
  EXPECT_EQ(raw->texture, target);
  EXPECT_EQ(target->width(), 256);
  EXPECT_EQ(target->height(), 256);
  EXPECT_EQ(target->depth_bits(), 16);
  // After this call the camera object must be inactive while the image keeps the same texture.
  bb::find_object("minimap")->get_component<MiniMap>()->ReText();
  EXPECT_FALSE(camera.active_self());
  EXPECT_EQ(raw->texture, target);
}

}  // namespace
}  // namespace boxbots::test
