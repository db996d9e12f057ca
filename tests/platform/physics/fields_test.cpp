// Physics components configured from files take only values the physics engine can use: a file
// asking for anything else fails to load with the loader's error, never an assertion later.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/core.hpp"
#include "platform/physics/physics.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// Writes one template for each bad value, then loads each by name: the load must return null and
// the log must name the component and field.
TEST(PhysicsFields, OutOfRangeValuesFailTheLoadWithTheFieldNamed) {
  struct Case {
    const char* name;
    const char* component;
    const char* message;
  };
  // Each case has one bad field. For huge_box and far_sensor just the field's name is matched,
  // which leaves the rest of the message open.
  const Case cases[] = {
      {"huge_box", R"({"type": "BoxCollider", "size": [1e30, 1]})", "field 'BoxCollider.size'"},
      {"flat_box", R"({"type": "BoxCollider", "size": [0, 1]})", "field 'BoxCollider.size': out of range"},
      {"no_circle", R"({"type": "CircleCollider", "radius": -1})", "field 'CircleCollider.radius': out of range"},
      {"pulling", R"({"type": "RigidBody", "linear_damping": -0.5})", "field 'RigidBody.linear_damping': out of range"},
      {"spinning", R"({"type": "RigidBody", "angular_damping": -3})",
       "field 'RigidBody.angular_damping': out of range"},
      {"no_kind", R"({"type": "RigidBody", "body_type": 7})", "field 'RigidBody.body_type': out of range"},
      {"negative_mass", R"({"type": "RigidBody", "mass": -1})", "field 'RigidBody.mass': out of range"},
      {"far_sensor", R"({"type": "RangeSensor", "range": 1e9})", "field 'RangeSensor.range'"},
  };
  test::TempDir dir;
  // Made first because opening an output stream does not create missing directories, and the
  // failed writes would go unnoticed.
  std::filesystem::create_directories(dir.path() / "templates");
  std::ofstream(dir.path() / "layers.json") << R"({"layers": ["default"]})";
  for (const Case& c : cases)
    std::ofstream(dir.path() / "templates" / (std::string(c.name) + ".json"))
        << R"({"name": "a", "components": [)" << c.component << "]}";
  // The control: the same layout with accepted values, so the failures can be put down to the
  // values and not to the setup.
  std::ofstream(dir.path() / "templates" / "fine.json")
      << R"({"name": "a", "components": [{"type": "RigidBody", "linear_damping": 8, "mass": 4},
                                          {"type": "BoxCollider", "size": [1, 0.3]}]})";
  // Started once the files are written; each stream above is a temporary, closed at the end of its
  // statement.
  test::TestEngine engine(dir.str());
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share fields, so without this a line left by huge_box could satisfy the check for
    // flat_box.
    log.clear();
    EXPECT_EQ(load_template(c.name), nullptr);
    EXPECT_TRUE(log.contains_substring(c.message)) << (log.lines().empty() ? "" : log.lines().back().text);
  }
  EXPECT_NE(load_template("fine"), nullptr) << "the game's own values load";
}

}  // namespace
}  // namespace bb
