// Arena effects are heard from where the main camera looks: full near it, fading with distance.

#include "match/arena_sound.hpp"

#include <gtest/gtest.h>

#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/gfx/camera.hpp"
#include "tests/support/test_engine.hpp"

namespace boxbots::test {
namespace {

TEST(ArenaSoundTest, AnEffectIsHeardFullNearTheCameraAndFadesToSilenceFarAway) {
  bb::test::TestEngine engine;
  EXPECT_EQ(heard_share({0, 0, 0}), 0.0f);  // no camera: nothing is heard
  bb::SceneObject& eye = bb::create_object("Main Camera");
  eye.set_tag("MainCamera");
  eye.transform().set_position({10, 5, -10});
  eye.add_component<bb::Camera>().set_size(8);  // view half-height 8 units
  struct Case {
    bb::Vec3 where;
    float share;
  };
  for (const Case& c : {Case{{10, 5, 0}, 1}, Case{{22, 5, 0}, 1}, Case{{10, 27, 0}, 0.5f}, Case{{10 + 32, 5, 0}, 0},
                        Case{{-90, 5, 0}, 0}})
    EXPECT_NEAR(heard_share(c.where), c.share, 1e-4f) << c.where.x << ", " << c.where.y;
  bb::destroy(eye);  // the scene is going
  EXPECT_EQ(heard_share({10, 5, 0}), 0.0f);
}

}  // namespace
}  // namespace boxbots::test
