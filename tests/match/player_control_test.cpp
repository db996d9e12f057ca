// The robot controller on its own device: keyboard, pointer and joystick driving, the arena
// clamp, speed measurement, the label and the state stream's order.

#include <SDL2/SDL.h>

#include "match/follow_target.hpp"
#include "match/ui_player.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/input/input.hpp"
#include "platform/net/state_bits.hpp"
#include "platform/ui/on_screen_joystick.hpp"
#include "platform/ui/text.hpp"
#include "tests/match/match_fixture.hpp"
#include "tests/match/match_input.hpp"
#include "tests/support/wait_until.hpp"

namespace boxbots::test {
namespace {

// Runs a robot on one device a frame at a time and checks what its controller did to position,
// heading, aim, label, sound and state stream. The tests make a robot, set its speed and turning
// rate straight on the component, feed SDL events or stick presses, step the engine and then read
// the transform and control fields. A key or stick stays down until it is let go, so input fed
// once also acts on the frames that follow. Driving tests run a set-up frame before the input, so
// that the frames measured hold driving only.
struct DriveFixture : MatchFixture, MatchInput {
  void hold(const std::vector<SDL_Keycode>& keys) {
    for (SDL_Keycode k : keys) key(k, true);
  }
  // Presses the on-screen joystick `name` at its axes (x right, y up, within the unit circle),
  // or lets it go.
  static void push(const char* name, bb::Vec2 axes) {
    auto* stick = bb::find_object(std::string("hud/controls/") + name)->get_component<bb::OnScreenJoystick>();
    const bb::Rect r = stick->object().get_component<bb::UiRect>()->screen_rect();
    const float rim = std::min(r.w, r.h) * 0.5f;
    // Each stick gets its own pointer id, 1 for names starting with M and 2 for the others, so
    // both can be held at once. The y axis is negated because screen y grows downwards: axes (0,
    // 0.5) land half a rim above the centre.
    const bb::PointerInfo at{name[0] == 'M' ? 1 : 2, r.center() + bb::Vec2(axes.x, -axes.y) * rim};
    // Releasing first lets a test push a stick that is still held: the joystick test moves "Move"
    // from one place to another without letting it go.
    stick->on_pointer_release(at);
    stick->on_pointer_press(at);
  }
  static void let_go(const char* name) {
    auto* stick = bb::find_object(std::string("hud/controls/") + name)->get_component<bb::OnScreenJoystick>();
    // The id must match the one push() used for this stick.
    stick->on_pointer_release(bb::PointerInfo{name[0] == 'M' ? 1 : 2});
  }
  static float heading(bb::SceneObject& o) { return o.transform().euler_angles().z; }
};

struct KeyCase {
  const char* what;
  std::vector<SDL_Keycode> keys;
  float speed, rotate;  // player_speed and player_rotate (no parts: the sums are these)
  bb::Vec2 moved;       // after one frame of 1/60 s
  float heading;        // degrees in [0, 360) after that frame
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class KeyboardDriving : public DriveFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardDriving, OneFrame) {
  const KeyCase& c = GetParam();
  bb::SceneObject& r = robot();
  control(r).player_speed = c.speed;
  control(r).player_rotate = c.rotate;
  // No key is down yet, so the position read below comes from exactly one driven frame.
  engine.frames(1);  // set-up
  hold(c.keys);
  engine.frames(1);
  const bb::Vec3 p = r.transform().position();
  EXPECT_NEAR(p.x, c.moved.x, 1e-4f) << c.what;
  EXPECT_NEAR(p.y, c.moved.y, 1e-4f) << c.what;
  EXPECT_NEAR(heading(r), c.heading, 0.05f) << c.what;
}

constexpr float dt = 1.0f / 60.0f;
// One frame's turn towards a target 90 degrees away with factor 2/60: the normalised
// interpolation turns a little less than the linear 3 degrees.
constexpr float nlerp_step = 2.727f;

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardDriving,
    ::testing::Values(KeyCase{"forward along the facing", {SDLK_w}, 4, 2, {4 * dt, 0}, 0},
                      KeyCase{"no reverse", {SDLK_s}, 4, 2, {0, 0}, 0},
                      KeyCase{"no speed, no advance", {SDLK_w}, 0, 2, {0, 0}, 0},
                      KeyCase{"negative speed, no advance", {SDLK_w}, -3, 2, {0, 0}, 0},
                      KeyCase{"advance cut to one unit", {SDLK_w}, 1000, 2, {1, 0}, 0},
                      KeyCase{"no turning rate, no turn", {SDLK_d}, 4, 0, {0, 0}, 0},
                      KeyCase{"right turns clockwise on the spot", {SDLK_d}, 4, 2, {0, 0}, 360 - nlerp_step},
                      KeyCase{"left turns counter-clockwise", {SDLK_a}, 4, 2, {0, 0}, nlerp_step},
                      KeyCase{"factor above one snaps to the target", {SDLK_d}, 4, 100, {0, 0}, 270}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DriveFixture, FireButtonAndPointerAim) {
  in_scene("plain");
  bb::SceneObject& r = robot("Player", {2, 2, 0});
  engine.frames(1);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  input.handle_event(press);
  point_at({6, -1, 0});  // d = (4, -3): -36.87 degrees
  engine.frames(1);
  EXPECT_TRUE(control(r).player_atk);
  // Only the negative angle tells the conversions apart: flooring or rounding -36.87 would give
  // -37, while 143.13 becomes 143 either way.
  EXPECT_EQ(control(r).angel_move, -36);  // truncated towards zero
  point_at({-2, 5, 0});                   // d = (-4, 3): 143.13 degrees
  engine.frames(1);
  EXPECT_EQ(control(r).angel_move, 143);
}

TEST_F(DriveFixture, JoysticksSteerTowardsTheirDirectionAndFireWhileHeld) {
  // The touch platform is needed only while the scene loads; the mobile flag stays set afterwards.
  // Clearing the override before the first assertion keeps a failure from leaving it on for later
  // tests.
  bb::override_running_platform(bb::RuntimePlatform::android);
  in_scene("room_game");
  bb::override_running_platform(std::nullopt);
  ASSERT_TRUE(UI_Player::In()->mobile);
  bb::SceneObject& r = robot();
  control(r).player_speed = 6;
  control(r).player_rotate = 100;  // snap to the stick's heading
  engine.frames(1);
  push("Move", {0, 0.5f});
  push("Atk", {-0.6f, -0.8f});  // -126.87 degrees
  hold({SDLK_w});               // keys do nothing with touch controls
  engine.frames(1);
  EXPECT_NEAR(control(r).AG_move, 90.0f, 1e-4f);
  EXPECT_NEAR(heading(r), 90.0f, 0.05f);
  // Half a push gives half the speed: 0.5 * 6 / 60 = 0.05 units. With x still at zero, the turn
  // must have been applied before the advance.
  EXPECT_NEAR(r.transform().position().y, 0.5f * dt * 6, 2e-3f);  // along the new facing
  EXPECT_NEAR(r.transform().position().x, 0.0f, 1e-4f);
  EXPECT_TRUE(control(r).player_atk);
  EXPECT_EQ(control(r).angel_move, -126);

  let_go("Atk");
  push("Move", {0.004f, 0});  // held next to the centre: turns right, barely advances
  const float y = r.transform().position().y;
  engine.frames(1);
  EXPECT_FALSE(control(r).player_atk);
  // Letting go clears the fire flag but keeps the last aim angle.
  EXPECT_EQ(control(r).angel_move, -126);
  EXPECT_NEAR(heading(r), 0.0f, 0.05f);
  EXPECT_NEAR(r.transform().position().y, y, 1e-6f);
  // This is an upper bound of about 0.0004 units, so no advance at all passes too.
  EXPECT_LT(r.transform().position().x, 0.004f * dt * 6 + 1e-5f);
}

TEST_F(DriveFixture, EveryKindOfRobotIsPutBackOnTheArenaBoundaryInTheSameFrame) {
  in_scene("room_craft");  // the editor robot is a plain local object
  const bb::Template* t = bb::load_template("Player");
  ASSERT_NE(t, nullptr);
  bb::SceneObject& editor_robot = bb::instantiate(*t, {0, 0, 0}, bb::identity_rotation());
  bb::SceneObject& mine = robot();
  bb::SceneObject& bot = robot("AI01");
  engine.frames(1);
  for (bb::SceneObject* o : {&editor_robot, &mine, &bot}) {
    // Both axes are out of range on opposite sides, and z has a value of its own to show that the
    // clamp leaves it alone.
    o->transform().set_position({100, -200, 3});
  }
  engine.frames(1);
  for (bb::SceneObject* o : {&editor_robot, &mine, &bot}) {
    const bb::Vec3 p = o->transform().position();
    EXPECT_EQ(p, (bb::Vec3{75, -75, 3}));
  }
}

TEST_F(DriveFixture, SpeedIsMeasuredOverTheFrameTimeOnceASecond) {
  in_scene("room_game");
  bb::SceneObject& mine = robot("Player", {0, 0, 0});
  engine.run_for(1.1);
  mine.transform().set_position({0, 0.5f, 0});
  engine.run_for(1.0);
  // The jump falls between two samples and the robot then rests, so the distance since the last
  // sample is divided by a single frame's time: 0.5 / (1/60) = 30, not 0.5 per second.
  EXPECT_NEAR(control(mine).dispSpeed, 0.5f * 60.0f, 0.01f);
  EXPECT_EQ(control(mine).lastPosition, (bb::Vec3{0, 0.5f, 0}));
}

TEST_F(DriveFixture, JetsHumWhileTheRobotDrivesAndFallSilentWhenItStops) {
  auto& audio = attach_silent_audio(engine.engine());
  ASSERT_TRUE(audio.device_open());
  bb::SceneObject& r = robot();
  control(r).player_speed = 4;
  engine.frames(1);
  EXPECT_EQ(audio.voices(), 0u);  // standing still
  hold({SDLK_w});
  engine.frames(3);
  // Three driven frames still give one voice: the hum is not started again each frame.
  EXPECT_EQ(audio.voices(), 1u);
  key(SDLK_w, false);
  engine.frames(1);
  // The hum fades out on the device's thread within a block or two.
  bb::test::wait_until([&] { return audio.voices() == 0; }, 5s, "the hum's fade");
  EXPECT_EQ(audio.voices(), 0u);
}

TEST_F(DriveFixture, LabelsShowOwnersAndBotsNamesAndStayUpright) {
  bb::SceneObject& mine = robot();
  bb::SceneObject& bot = robot("AI01", {3, 0, 0}, false, {bb::Value{"vobu123"}});
  engine.frames(1);
  auto label = [](bb::SceneObject& r) { return control(r).txt_name->get_component<bb::Text>()->text; };
  EXPECT_EQ(control(mine).player_name, "me");
  EXPECT_EQ(label(mine), "me");
  // The bare name is kept in the field; the bot mark is added only to the label's text.
  EXPECT_EQ(control(bot).player_name, "vobu123");
  EXPECT_EQ(label(bot), "vobu123 [BOT]") << "bots are marked as bots";
  mine.transform().set_rotation(bb::quat_from_z(130));
  engine.frames(1);
  const bb::Quat q = control(mine).ui_canvas->rotation();
  // A quaternion and its negative are the same rotation, so |w| = 1 means the canvas has no world
  // rotation although its robot is turned by 130 degrees.
  EXPECT_NEAR(std::abs(q.w), 1.0f, 1e-5f);
}

TEST_F(DriveFixture, EditorRobotHidesItsLabelAndIsNeverDriven) {
  in_scene("room_craft");
  const bb::Template* t = bb::load_template("Player");
  bb::SceneObject& r = bb::instantiate(*t, {0, 0, 0}, bb::identity_rotation());
  control(r).player_speed = 5;
  // A driven robot would cover 5/60, about 0.083 units, in a frame, so staying exactly at the
  // origin shows that the key is ignored.
  hold({SDLK_w});
  engine.frames(2);
  EXPECT_FALSE(control(r).ui_canvas->object().active_self());
  EXPECT_EQ(control(r).player_name, "");
  EXPECT_EQ(r.transform().position(), (bb::Vec3{0, 0, 0}));
}

TEST_F(DriveFixture, StateStreamCarriesTheFireFlagThenTheAimAngle) {
  bb::SceneObject& mine = robot();
  control(mine).player_atk = true;
  control(mine).angel_move = -123;
  bb::StateStream out;
  control(mine).on_serialize_state(out);
  using Value = bb::StateStream::Value;
  // The integer is held as its unsigned 32-bit pattern, so -123 is stored as 4294967173.
  EXPECT_EQ(out.values(),
            (std::vector<Value>{{Value::Kind::boolean, 1u}, {Value::Kind::integer, std::uint32_t(-123)}}));
  // Read back by another robot: the same two fields, nothing more.
  std::vector<std::uint8_t> bytes;
  bb::net_detail::BitWriter bits(bytes);
  bb::StateStream::encode(out.values(), {}, bits);
  bb::SceneObject& other = robot();
  // The reader gets the exact number of bits written, so a field too many would run past the end.
  bb::StateStream in(bytes, 0, bits.bits(), true, {});
  // The same method serves both directions, so the order of its fields is the wire order for
  // writer and reader alike.
  control(other).on_serialize_state(in);
  EXPECT_FALSE(in.failed());
  EXPECT_TRUE(control(other).player_atk);
  EXPECT_EQ(control(other).angel_move, -123);
  EXPECT_EQ(in.values(), out.values());
}

}  // namespace
}  // namespace boxbots::test
