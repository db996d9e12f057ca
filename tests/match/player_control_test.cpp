// The robot controller: keyboard and joystick driving, the arena clamp, the idle check,
// far-robot hiding, the label and the state stream.

#include <SDL2/SDL.h>

#include "match/follow_target.hpp"
#include "match/ui_player.hpp"
#include "platform/input/input.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

SDL_Event key(SDL_Keycode code) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = code;
  return e;
}

struct DriveFixture : MatchFixture {
  bb::Input input;  // the thread's input while the test runs
  void hold(const std::vector<SDL_Keycode>& keys) {
    for (SDL_Keycode k : keys) input.handle_event(key(k));
  }
  static float heading(bb::SceneObject& o) { return o.transform().euler_angles().z; }
};

struct KeyCase {
  const char* what;
  std::vector<SDL_Keycode> keys;
  float speed, rotate;   // player_speed and player_rotate (no parts: the sums are these)
  bb::Vec2 moved;        // after one frame of 1/60 s
  float heading;         // degrees in [0, 360) after that frame
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class KeyboardDriving : public DriveFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyboardDriving, OneFrame) {
  const KeyCase& c = GetParam();
  bb::SceneObject& r = robot();
  control(r).player_speed = c.speed;
  control(r).player_rotate = c.rotate;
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
    ::testing::Values(
        KeyCase{"forward along the facing", {SDLK_w}, 4, 2, {4 * dt, 0}, 0},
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
  bb::SceneObject& r = robot("Player", {2, 2, 0});
  engine.frames(1);
  link.pointer = {6, -1, 0};  // d = (4, -3): -36.87 degrees
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.button = SDL_BUTTON_LEFT;
  input.handle_event(press);
  engine.frames(1);
  EXPECT_TRUE(control(r).player_atk);
  EXPECT_EQ(control(r).angel_move, -36);  // truncated towards zero
  link.pointer = {-2, 5, 0};  // d = (-4, 3): 143.13 degrees
  engine.frames(1);
  EXPECT_EQ(control(r).angel_move, 143);
}

TEST_F(DriveFixture, JoysticksSteerTowardsTheirDirectionAndFireWhileHeld) {
  in_scene("room_game");
  bb::SceneObject& r = robot();
  control(r).player_speed = 6;
  control(r).player_rotate = 100;  // snap to the stick's heading
  engine.frames(1);
  UI_Player::In()->mobile = true;
  link.sticks["Move"] = {true, {0, 1}, 0.5f};
  link.sticks["Atk"] = {true, {-3, -4}, 1.0f};  // -126.87 degrees
  hold({SDLK_w});  // keys do nothing with touch controls
  engine.frames(1);
  EXPECT_NEAR(control(r).AG_move, 90.0f, 1e-4f);
  EXPECT_NEAR(heading(r), 90.0f, 0.05f);
  EXPECT_NEAR(r.transform().position().y, 0.5f * dt * 6, 1e-4f);  // along the new facing
  EXPECT_NEAR(r.transform().position().x, 0.0f, 1e-4f);
  EXPECT_TRUE(control(r).player_atk);
  EXPECT_EQ(control(r).angel_move, -126);

  link.sticks["Atk"].held = false;
  link.sticks["Move"] = {true, {1, 0}, 0.0f};  // held at rest: turns, does not advance
  const float y = r.transform().position().y;
  engine.frames(1);
  EXPECT_FALSE(control(r).player_atk);
  EXPECT_EQ(control(r).angel_move, -126);
  EXPECT_NEAR(heading(r), 0.0f, 0.05f);
  EXPECT_NEAR(r.transform().position().y, y, 1e-6f);
}

TEST_F(DriveFixture, EveryKindOfRobotIsPutBackOnTheArenaBoundaryInTheSameFrame) {
  in_scene("room_craft");  // the editor robot is a plain local object
  const bb::Template* t = bb::load_template("Player");
  ASSERT_NE(t, nullptr);
  bb::SceneObject& editor_robot = bb::instantiate(*t, {0, 0, 0}, bb::identity_rotation());
  bb::SceneObject& mine = robot();
  bb::SceneObject& rival = robot("Player", {}, true);
  bb::SceneObject& bot = robot("AI01");
  engine.frames(1);
  for (bb::SceneObject* o : {&editor_robot, &mine, &rival, &bot}) {
    o->transform().set_position({100, -200, 3});
  }
  engine.frames(1);
  for (bb::SceneObject* o : {&editor_robot, &mine, &rival, &bot}) {
    const bb::Vec3 p = o->transform().position();
    EXPECT_EQ(p, (bb::Vec3{75, -75, 3}));
  }
}

TEST_F(DriveFixture, IdleRobotsAreRemovedOnlyByTheMaster) {
  bb::SceneObject& idle = robot("Player", {5, 5, 0});
  bb::SceneObject& still_at_start = robot("AI01", {0, 0, 0});
  bb::SceneObject& moving = robot("Player", {-5, 5, 0}, true);
  engine.run_for(29.9, 0.1f);
  EXPECT_TRUE(net.closed_owners.empty());
  engine.run_for(0.5, 0.1f);
  // First check: the bot at the origin with aim 0 matches the zero defaults at once.
  EXPECT_EQ(net.closed_owners, (std::vector<std::string>{"me"}));
  EXPECT_EQ(control(idle).afk_position, (bb::Vec3{5, 5, 0}));
  net.closed_owners.clear();
  moving.transform().set_position({-4, 5, 0});
  control(still_at_start).angel_move = 10;  // changed its aim
  engine.run_for(30, 0.1f);
  EXPECT_EQ(net.closed_owners, (std::vector<std::string>{"me"}));  // `idle` only

  net.master = false;
  net.closed_owners.clear();
  engine.run_for(60, 0.1f);
  EXPECT_TRUE(net.closed_owners.empty());
}

TEST_F(DriveFixture, RemoteHumanRobotsHidePartsFarFromTheCameraButBotsNever) {
  in_scene("room_game");
  bb::SceneObject& rival = robot("Player", {10, 0, 0}, true);
  bb::SceneObject& bot = robot("AI01", {10, 0, 0}, true);
  bb::SceneObject& far_bot = robot("AI01", {0, 70, 0});
  engine.frames(1);
  bb::Transform& rival_box = *control(rival).box;
  rival.transform().set_position({0, 50, 0});
  bot.transform().set_position({0, 50, 0});
  engine.run_for(1.0);
  EXPECT_FALSE(rival_box.object().active_self());
  EXPECT_TRUE(control(bot).box->object().active_self());
  EXPECT_TRUE(control(far_bot).box->object().active_self());
  rival.transform().set_position({0, 30, 0});  // sqrt(30^2 + 10^2) from the camera at z -10
  engine.run_for(1.0);
  EXPECT_TRUE(rival_box.object().active_self());
  EXPECT_EQ(control(bot).dispSpeed, 0.0f);
}

TEST_F(DriveFixture, SpeedIsMeasuredOverTheFrameTimeOnceASecond) {
  in_scene("room_game");
  bb::SceneObject& rival = robot("Player", {0, 0, 0}, true);
  engine.run_for(1.1);
  rival.transform().set_position({0, 0.5f, 0});
  engine.run_for(1.0);
  EXPECT_NEAR(control(rival).dispSpeed, 0.5f * 60.0f, 0.01f);
  EXPECT_EQ(control(rival).lastPosition, (bb::Vec3{0, 0.5f, 0}));
}

TEST_F(DriveFixture, LabelsShowOwnersAndBotsNamesAndStayUpright) {
  bb::SceneObject& mine = robot();
  bb::SceneObject* bot = net.instantiate("AI01", {3, 0, 0}, bb::identity_rotation(), 0, {bb::Value{"vobu123"}});
  ASSERT_NE(bot, nullptr);
  engine.frames(1);
  EXPECT_EQ(control(mine).player_name, "me");
  EXPECT_EQ(link.text(*control(mine).txt_name), "me");
  EXPECT_EQ(control(*bot).player_name, "vobu123");
  EXPECT_EQ(link.text(*control(*bot).txt_name), "vobu123");
  mine.transform().set_rotation(bb::quat_from_z(130));
  engine.frames(1);
  const bb::Quat q = control(mine).ui_canvas->rotation();
  EXPECT_NEAR(std::abs(q.w), 1.0f, 1e-5f);
}

TEST_F(DriveFixture, EditorRobotHidesItsLabelAndIsNeverDriven) {
  in_scene("room_craft");
  const bb::Template* t = bb::load_template("Player");
  bb::SceneObject& r = bb::instantiate(*t, {0, 0, 0}, bb::identity_rotation());
  control(r).player_speed = 5;
  hold({SDLK_w});
  engine.frames(2);
  EXPECT_FALSE(control(r).ui_canvas->object().active_self());
  EXPECT_EQ(control(r).player_name, "");
  EXPECT_EQ(r.transform().position(), (bb::Vec3{0, 0, 0}));
}

// A stream that records what the owner writes and plays it back on another copy.
class TapeStream : public StateStream {
 public:
  bool writing = true;
  std::vector<std::int32_t> tape;
  std::size_t at = 0;
  bool is_writing() const override { return writing; }
  void serialize(bool& v) override { pass(v); }
  void serialize(std::int32_t& v) override { pass(v); }

 private:
  template <class T>
  void pass(T& v) {
    if (writing)
      tape.push_back(static_cast<std::int32_t>(v));
    else
      v = static_cast<T>(tape.at(at++));
  }
};

TEST_F(DriveFixture, StateStreamCarriesTheFireFlagThenTheAimAngle) {
  bb::SceneObject& mine = robot();
  bb::SceneObject& copy = robot("Player", {}, true);
  control(mine).player_atk = true;
  control(mine).angel_move = -123;
  TapeStream s;
  control(mine).on_stream(s);
  EXPECT_EQ(s.tape, (std::vector<std::int32_t>{1, -123}));
  s.writing = false;
  control(copy).on_stream(s);
  EXPECT_TRUE(control(copy).player_atk);
  EXPECT_EQ(control(copy).angel_move, -123);
}

}  // namespace
}  // namespace boxbots::test
