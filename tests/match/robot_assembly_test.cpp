// The robot assembly: blocks from a layout take their place and turn inside the robot's part
// container, for local blocks and for networked parts as the other device sees them, however the
// robot is turned; the names and links the builder asks for; blocks that name no template.

#include "match/robot_assembly.hpp"
#include "tests/match/match_fixture.hpp"

namespace boxbots::test {
namespace {

using Assembly = MatchFixture;
using bb::test::Device;

// Gives only the z angle, in degrees, which is enough because the blocks here are turned about z
// alone.
float turn_of(const bb::Quat& q) { return bb::euler_from_quat(q).z; }

// `what` is used for printing only; the other two fields choose the assembly and the robot's turn.
struct PlaceCase {
  const char* what;
  bool networked;
  float robot_turn;  // degrees
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `PlaceCase`.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class AssemblyPlaces : public MatchFixture, public ::testing::WithParamInterface<PlaceCase> {};

// A gun at (2, 1) turned 90 degrees, on a robot at (10, 5) turned `robot_turn`: inside the
// container it stands at (2, 1) turned 90, and in the arena where the robot's turn carries it.
TEST_P(AssemblyPlaces, BlockStandsAtItsPlaceInsideTheRobot) {
  const PlaceCase& c = GetParam();
  in_scene("plain");
  bb::SceneObject& r = robot("Player", {10, 5, 0});
  // The robot is turned before the assembly exists, so `make` has to place the block relative to a
  // container that is already turned.
  r.transform().set_rotation(bb::quat_from_z(c.robot_turn));
  Player_Control& pc = control(r);
  // `networked` may come back empty, while `local` gives an assembly directly; wrapping the latter
  // gives both arms of the conditional one type.
  std::optional<RobotAssembly> assembly = c.networked ? RobotAssembly::networked(pc)
                                                      : std::optional<RobotAssembly>(RobotAssembly::local(*pc.box));
  ASSERT_TRUE(assembly);
  const bb::Template* gun = bb::load_template("gun1");
  ASSERT_NE(gun, nullptr);
  bb::SceneObject* made = assembly->make(*gun, LayoutBlock{0, "gun1", {2, 1, 0}, bb::quat_from_z(90)});
  ASSERT_NE(made, nullptr);
  // The local values below are only meaningful under this parent, so the parent is checked first.
  EXPECT_EQ(made->transform().parent(), pc.box.get());
  EXPECT_NEAR(glm::distance(made->transform().local_position(), bb::Vec3(2, 1, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(turn_of(made->transform().local_rotation()), 90.0f, 0.01f);
  // Turned 90 degrees counter-clockwise, (2, 1) becomes (-1, 2), so the block stands at (9, 6);
  // turned 180 it becomes (-2, -1) and stands at (8, 4).
  const bb::Vec3 expected = bb::Vec3(10, 5, 0) + bb::quat_from_z(c.robot_turn) * bb::Vec3(2, 1, 0);
  EXPECT_NEAR(glm::distance(made->transform().position(), expected), 0.0f, 1e-4f);
  // A local block still carries a `NetworkView`, but one that reports itself as not networked. The
  // checks on the other device do not apply to it, so the case ends here.
  if (!c.networked) {
    EXPECT_EQ(made->get_component<bb::NetworkView>()->networked(), false);
    return;
  }
  // The other device hangs its copy under its copy of the robot with the same local values.
  const std::int32_t robot_id = view_id(r), gun_id = view_id(*made);
  ASSERT_TRUE(rival_has(gun_id));
  struct Seen {
    bool under_box = false;
    bb::Vec3 local{0.0f};
    float turn = 0.0f;
  };
  const Seen seen = rival().run([&](Device&) {
    Seen s;
    bb::NetworkView* p = bb::NetworkView::find(gun_id);
    bb::NetworkView* robot_there = bb::NetworkView::find(robot_id);
    // When either copy is absent the defaults go back, and `under_box` being false fails the test
    // instead of a null pointer being followed.
    if (!p || !robot_there) return s;
    s.under_box = p->transform().parent() == control(robot_there->object()).box.get();
    s.local = p->transform().local_position();
    s.turn = turn_of(p->transform().local_rotation());
    return s;
  });
  EXPECT_TRUE(seen.under_box);
  // The limits are wider than for the local checks: 0.01 instead of 1e-5 for the place, and 0.5
  // degrees instead of 0.01 for the turn.
  EXPECT_NEAR(glm::distance(seen.local, bb::Vec3(2, 1, 0)), 0.0f, 0.01f);
  EXPECT_NEAR(seen.turn, 90.0f, 0.5f);
}

// The generated names use the index, because GoogleTest allows only letters, digits and
// underscores there and the descriptions contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(Cases, AssemblyPlaces,
                         ::testing::Values(PlaceCase{"local, robot unturned", false, 0},
                                           PlaceCase{"local, robot turned", false, 90},
                                           PlaceCase{"networked, robot unturned", true, 0},
                                           PlaceCase{"networked, robot turned", true, 90},
                                           PlaceCase{"networked, robot turned back", true, 180}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Assembly, NamesAndLinksAreWhatTheBuilderAsksFor) {
  bb::SceneObject& r = robot();
  const bb::Template* box = bb::load_template("box1");
  ASSERT_NE(box, nullptr);
  const LayoutBlock block{12, "box1", {1, 0, 0}, bb::identity_rotation()};
  // Both assemblies serve the same robot and receive the same block, so a difference between `a`
  // and `b` comes from the two options set on `indexed`.
  std::optional<RobotAssembly> plain = RobotAssembly::networked(control(r));
  std::optional<RobotAssembly> indexed = RobotAssembly::networked(control(r));
  ASSERT_TRUE(plain && indexed);
  indexed->name_by_index().mark_linked();
  bb::SceneObject* a = plain->make(*box, block);
  bb::SceneObject* b = indexed->make(*box, block);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(box_of(*a).ToHero) << "linked only once it starts";
  EXPECT_TRUE(box_of(*b).ToHero) << "linked at once";
  // The name is the template's name followed directly by the block's index: "box1" and 12 give
  // "box112".
  EXPECT_EQ(b->name(), "box112");
  EXPECT_NE(a->name(), "box112");
  // These checks need the frame in between: before it `a` is neither linked nor named after its
  // template, and the frame lets it start.
  engine.frames(1);
  EXPECT_EQ(a->name(), "box1") << "the template's name, once it starts";
  EXPECT_EQ(indexed_part_name("armor1", 3), "armor13");
}

TEST_F(Assembly, BlocksNamingNoTemplateAreSkippedWithTheBuildersLine) {
  bb::SceneObject& r = robot();
  std::optional<RobotAssembly> assembly = RobotAssembly::networked(control(r));
  ASSERT_TRUE(assembly);
  // The unknown name stands between two good blocks, so a count of two also shows that the loop
  // goes on after a skip.
  const std::vector<LayoutBlock> layout{{0, "box1", {1, 0, 0}, bb::identity_rotation()},
                                        {1, "Lost", {2, 0, 0}, bb::identity_rotation()},
                                        {2, "jet1", {-1, 0, 0}, bb::identity_rotation()}};
  assembly->make_all(layout, "Test robot");
  EXPECT_EQ(control(r).box->child_count(), 2u);
  EXPECT_EQ(log.count("Test robot part 'Lost' skipped: no part template"), 1u);
  // Running the same layout again adds its two good blocks a second time, 2 + 2 = 4; `make_all`
  // does not look for blocks already there.
  assembly->make_all(layout);
  EXPECT_EQ(control(r).box->child_count(), 4u);
  EXPECT_EQ(log.count("Test robot part 'Lost' skipped: no part template"), 1u) << "silent without a builder's name";
}

TEST_F(Assembly, LocalRobotWithoutNetworkGetsNoNetworkedParts) {
  in_scene("plain");
  const bb::Template* t = bb::load_template("Player");
  ASSERT_NE(t, nullptr);
  // The robot is instantiated directly instead of through the fixture's `robot`, so it has no
  // network identity and `networked` answers with an empty optional.
  bb::SceneObject& plain = bb::instantiate(*t, {0, 0, 0}, bb::identity_rotation());
  EXPECT_FALSE(RobotAssembly::networked(control(plain)));
}

TEST_F(Assembly, TemplateRobotsAreReadInChildOrderAsPlaced) {
  in_scene("plain");
  const bb::Template* layout = bb::load_template("Car/car1");
  ASSERT_NE(layout, nullptr);
  bb::SceneObject& o = bb::instantiate(*layout, {0, 0, 0}, bb::identity_rotation());
  const std::vector<LayoutBlock> blocks = placed_blocks(o.transform());
  // This must be an assertion that stops the test, since the loop below uses one index for both
  // lists.
  ASSERT_EQ(blocks.size(), o.transform().child_count());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bb::Transform& child = *o.transform().children()[i];
    EXPECT_EQ(blocks[i].index, static_cast<int>(i));
    EXPECT_EQ(blocks[i].name, child.object().name());
    EXPECT_EQ(blocks[i].position, child.local_position());
    // The position is compared with the child's local value but the rotation with `rotation()`;
    // the root was placed with the identity rotation, so its own turn adds nothing.
    EXPECT_EQ(blocks[i].rotation, child.rotation());
  }
}

}  // namespace
}  // namespace boxbots::test
