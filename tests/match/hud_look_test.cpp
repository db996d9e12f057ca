// What the HUD draws over the arena, with a real GL context: the marker of fire from out of view
// sits on the view's edge towards the shooter, and a landed shot leaves a cross where it struck.

#include "match/hit_marker.hpp"
#include "match/threat_indicator.hpp"
#include "platform/core/world.hpp"
#include "tests/support/gfx/scene_fixture.hpp"

namespace boxbots::test {
namespace {

using HudLook = bb::test::SceneTest;

// How many pixels in the rectangle [x0, x1) x [y0, y1) (from the top-left) pass `test`.
template <class Test>
int count_pixels(const bb::Image& img, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(img.pixel(x, y));
  return n;
}
bool reddish(bb::Color c) { return c.r > 0.5f && c.r > c.g + 0.3f && c.r > c.b + 0.3f; }
// The mean place of the pixels that pass `test`, from the top-left.
template <class Test>
bb::Vec2 centroid(const bb::Image& img, Test test) {
  bb::Vec2 sum{0.0f};
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (test(img.pixel(x, y))) {
        sum += bb::Vec2(x + 0.5f, y + 0.5f);
        ++n;
      }
  return n ? sum / static_cast<float>(n) : sum;
}
bool whitish(bb::Color c) { return c.r > 0.6f && c.g > 0.6f && c.b > 0.6f; }

TEST_F(HudLook, FireFromOutOfViewIsMarkedOnTheEdgeFacingTheShooter) {
  // 160 x 120 pixels showing 5 units above and below the centre.
  camera(0, 0, 5);
  bb::SceneObject& hud = bb::create_object("hud");
  ThreatIndicator& threats = hud.add_component<ThreatIndicator>();
  threats.size = 24;
  threats.margin = 16;
  struct Case {
    const char* where;
    bb::Vec3 shooter;
    int x0, y0, x1, y1;  // the band where the marker belongs
  };
  for (const Case& c : {Case{"above", {0, 30, 0}, 60, 0, 100, 32}, Case{"left", {-40, 0, 0}, 0, 40, 32, 80},
                        Case{"below right", {40, -30, 0}, 104, 64, 160, 120}}) {
    SCOPED_TRACE(c.where);
    bb::SceneObject& shooter = bb::create_object("shooter");
    shooter.transform().set_position(c.shooter);
    threats.struck_by(shooter);
    const bb::Image img = render();
    const int inside = count_pixels(img, c.x0, c.y0, c.x1, c.y1, reddish);
    const int all = count_pixels(img, 0, 0, img.width, img.height, reddish);
    EXPECT_GT(inside, 60) << "no marker where the shooter is";
    EXPECT_EQ(inside, all) << "marker pixels elsewhere";
    // An arrowhead is broad at its back: its tip is on the side of its centre away from the mass
    // of its pixels, and that side must face the shooter.
    ASSERT_EQ(threats.markers().size(), 1u);
    const bb::Vec2 tip_side = glm::normalize(threats.markers()[0].at - centroid(img, reddish));
    const bb::Vec2 towards = glm::normalize(bb::Vec2(c.shooter.x, -c.shooter.y));  // y down on screen
    EXPECT_GT(glm::dot(tip_side, towards), 0.9f) << "it points " << tip_side.x << "," << tip_side.y;
    bb::destroy(shooter);
    render();  // the marker goes with its robot
    EXPECT_EQ(count_pixels(render(), 0, 0, img.width, img.height, reddish), 0);
  }
}

TEST_F(HudLook, ALandedShotLeavesABriefCrossWhereItStruck) {
  camera(0, 0, 5);  // 12 pixels to a unit
  bb::SceneObject& hud = bb::create_object("hud");
  HitMarker& marks = hud.add_component<HitMarker>();
  marks.size = 24;
  marks.landed({2, 1, 0}, false);  // 104, 48 from the top-left
  const bb::Image img = render();
  EXPECT_GT(count_pixels(img, 92, 36, 116, 60, whitish), 20);
  EXPECT_EQ(count_pixels(img, 92, 36, 116, 60, whitish), count_pixels(img, 0, 0, img.width, img.height, whitish));
  EXPECT_TRUE(whitish(img.pixel(104 + 7, 48 - 7))) << "a stroke of the cross";
  EXPECT_FALSE(whitish(img.pixel(104, 48))) << "the centre stays open, over what was hit";
  engine_.run_for(0.4);
  EXPECT_EQ(count_pixels(render(), 0, 0, img.width, img.height, whitish), 0) << "gone after its moment";
}

}  // namespace
}  // namespace boxbots::test
