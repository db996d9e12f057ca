// Templates and scenes from files: configured fields, references, nesting, clear errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/core.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// Carries fields of the different kinds a file can set, from plain numbers to references to
// objects, transforms, components and templates, so one file can exercise them together.
class Configured : public Component {
  BB_COMPONENT(Configured)
 public:
  bool flag = false;
  std::int32_t count = 0;
  float speed = 0;
  std::string text;
  Vec3 offset{0};
  Color tint{0};
  std::vector<std::int32_t> numbers;
  Ref<SceneObject> target;
  Ref<Transform> box;
  Ref<Configured> peer;
  TemplateRef spawn;
  std::string seen_in_awake;
  // Keeps what the reference pointed at during awake itself. Looking at target later could not
  // show whether it was set before awake or after.
  void awake() override { seen_in_awake = target ? target->name() : "none"; }
  // The strings are the keys used in the JSON files. A key not listed here is an error, as
  // "colour" is in case t3, so a new field must be added to this list before a file can set it.
  static void describe(Describe<Configured>& d) {
    d.field("flag", &Configured::flag)
        .field("count", &Configured::count)
        .field("speed", &Configured::speed)
        .field("text", &Configured::text)
        .field("offset", &Configured::offset)
        .field("tint", &Configured::tint)
        .field("numbers", &Configured::numbers)
        .field("target", &Configured::target)
        .field("box", &Configured::box)
        .field("peer", &Configured::peer)
        .field("spawn", &Configured::spawn);
  }
};
// Lets files name this class in a "type" entry; a name that is not known there ends in "no
// component type named".
BB_REGISTER_COMPONENT(Configured);

// Leaves an object behind when it goes, as a destroyed block leaves its debris.
class LeavesDebris : public Component {
  BB_COMPONENT(LeavesDebris)
 public:
  void on_destroy() override { create_object("debris"); }
};
BB_REGISTER_COMPONENT(LeavesDebris);

class Assets {
 public:
  Assets() {
    std::filesystem::create_directories(dir.path() / "templates" / "Car");
    std::filesystem::create_directories(dir.path() / "scenes");
    write("layers.json", R"({"layers": ["default", "robot", "box_kill"]})");
  }
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir.path() / rel) << text; }
  test::TempDir dir;
};

struct TemplateTest : ::testing::Test {
  // Declared before the engine and so destroyed after it, which keeps the folder in place for as
  // long as the engine exists.
  Assets assets;
  std::unique_ptr<test::TestEngine> engine;
  LogCapture log;
  // Kept apart from construction so that a test can write its files first and then start the
  // engine on the folder.
  void boot() { engine = std::make_unique<test::TestEngine>(assets.dir.str()); }
};

TEST_F(TemplateTest, FieldsAndReferencesAreSetBeforeAwake) {
  // The file's position of [9, 9] is there to be overridden by the one given to instantiate. The
  // root's "box/gun" references point to objects that come later in the file, so they can be
  // resolved only once the whole tree is built.
  assets.write("templates/Car/car1.json", R"({
    "name": "car1", "tag": "Player", "layer": "robot", "position": [9, 9], "scale": 2,
    "components": [{"type": "Configured", "flag": true, "count": -3, "speed": 1.5, "text": "hi",
                    "offset": [1, 2], "tint": "#ff000080", "numbers": [1, 2, 3],
                    "target": "box/gun", "box": "box", "peer": "box/gun", "spawn": "Car/car1"}],
    "children": [{"name": "box", "rotation": 90, "children": [
        {"name": "gun", "position": [1, 0], "components": [{"type": "Configured", "target": ".",
                                                            "enabled": false}]}]}]
  })");
  boot();
  const Template* t = load_template("Car/car1");
  ASSERT_NE(t, nullptr);
  SceneObject& o = instantiate(*t, {5, 6, 0}, quat_from_z(0));
  auto* c = o.get_component<Configured>();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->flag);
  EXPECT_EQ(c->count, -3);
  EXPECT_FLOAT_EQ(c->speed, 1.5f);
  EXPECT_EQ(c->text, "hi");
  // The file gives two numbers; the third component stays 0.
  EXPECT_EQ(c->offset, Vec3(1, 2, 0));
  // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(c->tint.a, 128.0f / 255, 1e-6);
  EXPECT_EQ(c->numbers, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(c->seen_in_awake, "gun");
  EXPECT_EQ(c->box.get(), &o.transform().find("box")->object().transform());
  ASSERT_TRUE(c->peer);
  EXPECT_EQ(c->peer->target.get(), &o) << "paths, \".\" included, are relative to the file's root";
  EXPECT_EQ(c->spawn.get(), t);
  EXPECT_EQ(o.tag(), "Player");
  EXPECT_EQ(o.layer(), 1);
  EXPECT_EQ(o.transform().position(), Vec3(5, 6, 0)) << "instantiate places the root";
  // The gun's local (1, 0) turns to (0, 1) under the box, doubles to (0, 2) with the root's scale
  // and lands at (5, 8) from the root's (5, 6).
  EXPECT_NEAR(c->peer->transform().position().y, 6 + 2.0f, 1e-4f) << "gun at (1,0) under a box turned 90, scale 2";
  EXPECT_TRUE(c->enabled());
  EXPECT_FALSE(c->peer->enabled()) << "a component entry can start switched off";
}

// One broken file: its name without the extension, its contents and the text that must appear in
// the log.
struct BadFile {
  const char* name;
  const char* text;
  const char* message;  // part of the error line
};

TEST_F(TemplateTest, MalformedFilesGiveAnErrorNamingFileObjectAndField) {
  // The cases separate errors that look alike. In t13, 1e400 overflows a double and fails as JSON,
  // while the 1e30 of t14 parses and would even fit a float, yet is refused as out of range. In t2
  // the message gives the path "a/b", so a nested object can be found in its file.
  const BadFile cases[] = {
      {"t1", R"({"name": "a", "components": [{"type": "Configured", "count": 1.5}]})",
       "t1.json: object 'a': field 'Configured.count': expected a whole number"},
      {"t2", R"({"name": "a", "children": [{"name": "b", "components": [{"type": "Nope"}]}]})",
       "t2.json: object 'a/b': no component type named 'Nope'"},
      {"t3", R"({"name": "a", "components": [{"type": "Configured", "colour": 1}]})",
       "object 'a': field 'Configured.colour': no such field"},
      {"t4", R"({"name": "a", "components": [{"type": "Configured", "target": "x/y"}]})",
       "field 'Configured.target': no object at path 'x/y'"},
      {"t5", R"({"name": "a", "layer": "nowhere"})", "field 'layer'"},
      {"t6", R"({"name": "a", "children": [{"template": "missing"}]})", "no template named 'missing'"},
      {"t7", R"({"name": "a", "children": [ )", "t7.json: not valid JSON"},
      {"t8", R"({"name": "a", "children": [{"template": "t8"}]})", "includes itself"},
      {"t9", R"({"name": "a", "components": [{"type": "Configured", "spawn": "../../etc/passwd"}]})",
       "no template named '../../etc/passwd'"},
      {"t10", R"({"name": "a", "positon": [1, 2]})", "unknown key 'positon'"},
      {"t11", R"({"name": "a", "components": [{"type": "Configured", "tint": "#zz0000"}]})", "expected a colour"},
      {"t12", R"({"name": "a", "components": [{"type": "Configured", "enabled": 0}]})",
       "field 'Configured.enabled': expected true or false"},
      {"t13", R"({"name": "a", "components": [{"type": "Configured", "speed": 1e400}]})", "t13.json: not valid JSON"},
      {"t14", R"({"name": "a", "components": [{"type": "Configured", "speed": 1e30}]})",
       "field 'Configured.speed': number out of range"},
      {"t15", R"({"name": "a", "components": [{"type": "Configured", "offset": [1, -1e9]}]})",
       "field 'Configured.offset'"},
      {"t16", R"({"name": "a", "rotation": 1e300})", "field 'rotation'"},
      {"t17", "", "t17.json: nested deeper than"},  // written below: 20,000 levels of children
  };
  for (const auto& c : cases) assets.write(std::string("templates/") + c.name + ".json", c.text);
  std::string deep;
  // Openings and closings match in number, so the result is well-formed JSON and depth is the only
  // thing wrong with it. It replaces the empty t17 file written by the loop above.
  for (int i = 0; i < 20000; ++i) deep += R"({"name": "n", "children": [)";
  for (int i = 0; i < 20000; ++i) deep += "]}";
  assets.write("templates/t17.json", deep);
  boot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a message logged for an earlier case could satisfy the check for this one.
    log.clear();
    EXPECT_EQ(load_template(c.name), nullptr);
    EXPECT_TRUE(log.contains_substring(c.message)) << (log.lines().empty() ? "" : log.lines().back().text);
  }
}

// Names that climb out of the folder, an absolute path and an empty name end as a plain missing
// template does, with null.
TEST_F(TemplateTest, MissingOrUnsafePathsGiveNullWithoutCrashing) {
  boot();
  EXPECT_EQ(load_template("Nothing"), nullptr);
  EXPECT_EQ(load_template("../scenes/x"), nullptr);
  EXPECT_EQ(load_template("/etc/passwd"), nullptr);
  EXPECT_EQ(load_template(""), nullptr);
  EXPECT_FALSE(scene_exists("../templates/x"));
}

TEST_F(TemplateTest, NestedTemplatesAndInstantiateUnderParent) {
  assets.write("templates/Gun.json", R"({"name": "Gun", "children": [{"name": "muzzle", "position": [0.5, 0]}]})");
  // The nested entry renames the Gun template's root to gun1 and adds a component to it. Both
  // "gun1/muzzle" paths start from the Robot's root, even the one written on the gun itself, and
  // use the new name.
  assets.write("templates/Robot.json", R"({"name": "Robot", "children": [
      {"template": "Gun", "name": "gun1", "position": [1, 0],
       "components": [{"type": "Configured", "target": "gun1/muzzle"}]}],
    "components": [{"type": "Configured", "target": "gun1/muzzle"}]})");
  boot();
  SceneObject& holder = create_object("holder");
  // The offset shows which space the given position is in: the robot stays at (0, 10, 0) in the
  // world, whereas a position read as local to the holder would put it at x = 100.
  holder.transform().set_position({100, 0, 0});
  SceneObject& r = instantiate(*load_template("Robot"), {0, 10, 0}, identity_rotation(), &holder.transform());
  EXPECT_EQ(r.parent(), &holder);
  EXPECT_EQ(r.transform().position(), Vec3(0, 10, 0)) << "placed in the world, then attached";
  ASSERT_NE(r.get_component<Configured>()->target.get(), nullptr);
  EXPECT_EQ(r.get_component<Configured>()->target->name(), "muzzle");
  SceneObject& gun = r.transform().find("gun1")->object();
  EXPECT_EQ(gun.get_component<Configured>()->target->name(), "muzzle");
}

TEST_F(TemplateTest, ARootObjectOfAnotherSceneIsReadAsATemplateWithoutLoadingIt) {
  assets.write("scenes/match.json", R"({"objects": [
      {"name": "Camera"},
      {"name": "car1", "active": false, "children": [{"name": "box1", "position": [1, 0]},
                                                    {"name": "gun1", "position": [2, 0], "rotation": 90}]},
      {"name": "HUD", "components": [{"type": "Configured", "target": "Camera"}]}]})");
  boot();
  SceneObject& here = create_object("here");
  const Template* car = load_scene_object("match", "car1");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(load_scene_object("match", "car1"), car) << "read once";
  EXPECT_EQ(find_object("Camera"), nullptr) << "the scene itself is not loaded";
  EXPECT_EQ(find_object("here"), &here);
  SceneObject& copy = instantiate(*car, Vec3(0), identity_rotation());
  EXPECT_FALSE(copy.active_self());
  ASSERT_EQ(copy.transform().child_count(), 2u);
  EXPECT_EQ(copy.transform().child(1).object().name(), "gun1");
  EXPECT_NEAR(copy.transform().child(1).euler_angles().z, 90.0f, 1e-3f);

  struct Case {
    const char* scene;
    const char* object;
    const char* message;
  };
  for (const Case& c :
       {Case{"match", "nothing", "no root object named 'nothing'"},
        Case{"elsewhere", "car1", "No scene named 'elsewhere'"}, Case{"../templates/x", "car1", "Not a scene name"},
        // Its reference leads outside it: read alone, the object does not check.
        Case{"match", "HUD", "HUD"}}) {
    SCOPED_TRACE(std::string(c.scene) + "/" + c.object);
    log.clear();
    EXPECT_EQ(load_scene_object(c.scene, c.object), nullptr);
    EXPECT_TRUE(log.contains_substring(c.message)) << (log.lines().empty() ? "" : log.lines().back().text);
  }
}

TEST_F(TemplateTest, SceneLoadsAtEndOfFrameKeepingMarkedObjects) {
  // In a scene, paths start from the top-level objects, so the HUD reaches its sibling by the
  // plain name "Camera". The Block creates an object while the scene is being torn down.
  assets.write("scenes/one.json", R"({"objects": [
      {"name": "Camera"}, {"name": "HUD", "components": [{"type": "Configured", "target": "Camera"}]},
      {"name": "Block", "components": [{"type": "LeavesDebris"}]}]})");
  assets.write("scenes/two.json", R"({"objects": [{"name": "Lobby"}]})");
  assets.write("scenes/broken.json", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
  boot();
  // Takes effect at once, unlike load_scene below, which only records the request until the frame
  // ends.
  ASSERT_TRUE(engine->engine().load_scene_now("one"));
  EXPECT_EQ(scene_name(), "one");
  EXPECT_EQ(find_object("HUD")->get_component<Configured>()->target.get(), find_object("Camera"));
  SceneObject& keeper = create_object("keeper");
  // Only marked objects outlive the change. The debris is made during the teardown and is not
  // marked, so it must go with the old scene while the keeper stays.
  keep_across_scenes(keeper);
  load_scene("two");
  EXPECT_NE(find_object("HUD"), nullptr) << "the load waits for the end of the frame";
  engine->frames(1);
  EXPECT_EQ(scene_name(), "two");
  EXPECT_EQ(find_object("HUD"), nullptr);
  EXPECT_NE(find_object("Lobby"), nullptr);
  EXPECT_NE(find_object("keeper"), nullptr);
  EXPECT_EQ(find_object("debris"), nullptr) << "made by the old scene as it went";

  // The unknown component type has to be found before the current scene is given up; otherwise
  // Lobby would already be gone when the load fails.
  load_scene("broken");
  engine->frames(1);
  EXPECT_EQ(scene_name(), "two") << "a scene that does not load leaves the current one";
  EXPECT_NE(find_object("Lobby"), nullptr);
  EXPECT_TRUE(log.contains_substring("broken.json: object 'X': no component type named 'Nope'"));
}

}  // namespace
}  // namespace bb
