// What the player sees of shots, drawn with a real GL context: the shipped shot templates look
// different when this device's own player fired them (the player's gold, as its robot's outline
// and minimap dot) and when anyone else did (red).

#include "match/scr_amm.hpp"
#include "platform/core/template.hpp"
#include "platform/core/world.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace boxbots::test {
namespace {

using ShotLook = bb::test::SceneTest;

TEST_F(ShotLook, OwnShotsAreThePlayersGoldAndEveryOtherRobotsShotsRed) {
  // Half a unit each side of the centre, one unit across is 60 pixels.
  camera(0, 0, 1);
  for (const char* name : {"shot1", "shot2", "shot3", "shot4"}) {
    std::vector<bb::SceneObject*> made;
    for (const bool own : {true, false}) {
      bb::SceneObject& s = bb::instantiate(*bb::load_template(name), {own ? -0.5f : 0.5f, 0, 0},
                                           bb::identity_rotation());
      ScrAmm& amm = *s.get_component<ScrAmm>();
      amm.fired_by_local_player = own;
      amm.apply_look();
      made.push_back(&s);
    }
    const bb::Image img = render();
    const bb::Color own = img.pixel(50, 60);
    const bb::Color other = img.pixel(110, 60);
    EXPECT_TRUE(own.r > 0.6f && own.g > 0.45f && own.b < own.g - 0.25f)
        << name << ": own shot " << own.r << "," << own.g << "," << own.b;
    EXPECT_GT(other.r, other.g + 0.4f) << name << ": other's shot " << other.r << "," << other.g << "," << other.b;
    EXPECT_GT(own.g, other.g + 0.25f) << name << ": the two are told apart by more than brightness";
    for (bb::SceneObject* s : made) bb::destroy(*s);
    engine_.run_for(1.1);  // their end effects come and go
  }
}

}  // namespace
}  // namespace boxbots::test
