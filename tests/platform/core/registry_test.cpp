// The engine's registry: the one T of an engine (subsystems, scene singletons), the order
// subsystems are called in, and the lists of components by interface, in scene-tree order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/core/registry.hpp"
#include "tests/support/test_engine.hpp"

namespace bb {
namespace {

// A scene singleton as the game writes one.
class Hud : public Component {
  BB_COMPONENT(Hud)
 public:
  void awake() override { provide(*this); }
  void on_destroy() override { withdraw(*this); }
};

TEST(RegistrySingleton, TheNewestLiveOneIsFoundAndNoneOnceAllAreGone) {
  test::TestEngine e;
  EXPECT_EQ(find_one<Hud>(), nullptr);
  SceneObject& a = create_object("a");
  Hud& first = a.add_component<Hud>();
  EXPECT_EQ(find_one<Hud>(), &first);
  SceneObject& b = create_object("b");
  Hud& second = b.add_component<Hud>();
  EXPECT_EQ(find_one<Hud>(), &second);
  destroy(b);
  EXPECT_EQ(find_one<Hud>(), &second);  // until the end of the frame, like its Refs
  e.frames(1);
  EXPECT_EQ(find_one<Hud>(), &first);
  destroy(a);
  e.frames(1);
  EXPECT_EQ(find_one<Hud>(), nullptr);
}

TEST(RegistrySingleton, AnOlderOneWithdrawnFirstLeavesTheNewer) {
  Registry r;
  int a = 1, b = 2;
  r.provide(a);
  r.provide(b);
  r.withdraw(a);
  EXPECT_EQ(r.find<int>(), &b);
  r.withdraw(b);
  EXPECT_EQ(r.find<int>(), nullptr);
  r.withdraw(b);                       // twice is harmless
  EXPECT_EQ(r.find<long>(), nullptr);  // a type never provided
}

TEST(RegistrySingleton, EachThreadSeesItsOwnEngine) {
  test::TestEngine main_engine;
  Hud& mine = create_object("hud").add_component<Hud>();
  Hud* other_seen = nullptr;
  Hud* other_made = nullptr;
  std::thread other([&] {
    test::TestEngine own;
    EXPECT_EQ(find_one<Hud>(), nullptr);
    other_made = &create_object("hud").add_component<Hud>();
    other_seen = find_one<Hud>();
  });
  other.join();
  EXPECT_EQ(other_seen, other_made);
  EXPECT_EQ(find_one<Hud>(), &mine);
}

struct Counter {
  int value = 0;
};

TEST(RegistryLocal, AValueOfTheEngineMadeOnFirstUseAndGoneWithIt) {
  {
    test::TestEngine e;
    EXPECT_EQ(engine_local<Counter>().value, 0);
    engine_local<Counter>().value = 5;
    EXPECT_EQ(engine_local<Counter>().value, 5);
  }
  test::TestEngine next;
  EXPECT_EQ(engine_local<Counter>().value, 0);  // a new engine starts afresh
}

TEST(RegistryProvision, ProvidesWhileItLivesAndMayOutliveTheEngine) {
  int thing = 3;
  auto e = std::make_unique<test::TestEngine>();
  auto held = std::make_unique<Provision<int>>(thing);
  EXPECT_EQ(find_one<int>(), &thing);
  {
    int inner = 4;
    Provision<int> shadow(inner);
    EXPECT_EQ(find_one<int>(), &inner);
  }
  EXPECT_EQ(find_one<int>(), &thing);
  e.reset();
  held.reset();  // the engine is gone: nothing to withdraw from
  Provision<int> without_engine(thing);
  EXPECT_EQ(registry_or_null(), nullptr);
}

// ---- Subsystems ----

std::vector<std::string>* calls = nullptr;

class Named : public Subsystem {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  void pump_events() override { calls->push_back(name_); }

 private:
  std::string name_;
};
class Other : public Named {
 public:
  using Named::Named;
};

TEST(RegistrySubsystems, CalledInSlotOrderWhateverTheAttachOrder) {
  std::vector<std::string> seen;
  calls = &seen;
  test::TestEngine e;
  e->attach(std::make_unique<Named>("unplaced"));
  e->attach(SubsystemSlot::ui, std::make_unique<Named>("ui"));
  e->attach(SubsystemSlot::store, std::make_unique<Named>("store"));
  e->attach(SubsystemSlot::physics, std::make_unique<Named>("physics"));
  e->attach(SubsystemSlot::ui, std::make_unique<Named>("ui 2"));
  Other& other = e->attach(SubsystemSlot::backend, std::make_unique<Other>("backend"));
  e.frames(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"store", "backend", "physics", "ui", "ui 2", "unplaced"}));
  EXPECT_EQ(find_one<Other>(), &other);  // found as the type it was attached as
  calls = nullptr;
}

// ---- Components by interface ----

class Listener {
 public:
  virtual void hear(std::vector<std::string>& out) = 0;

 protected:
  ~Listener() = default;
};

class Ear : public Component, public Listener {
  BB_COMPONENT(Ear)
 public:
  std::string label;
  void hear(std::vector<std::string>& out) override { out.push_back(label); }
};
class Plain : public Component {
  BB_COMPONENT(Plain)
};
// A subclass that declares no type of its own: worked out apart from its parent.
class LoudPlain : public Plain, public Listener {
 public:
  void hear(std::vector<std::string>& out) override { out.push_back("loud"); }
};

std::vector<std::string> heard(Engine& engine) {
  std::vector<std::string> out;
  for (auto [c, l] : engine.implementers<Listener>())
    if (c->active_and_enabled()) l->hear(out);
  return out;
}

Ear& ear(SceneObject& o, std::string label) {
  Ear& e = o.add_component<Ear>();
  e.label = std::move(label);
  return e;
}

// What a walk of the scene finds: every active object from the roots down, each before its
// children, an object's components in order, those running.
std::vector<std::string> walked(Engine& engine) {
  std::vector<std::string> out;
  std::vector<SceneObject*> stack(engine.roots().rbegin(), engine.roots().rend());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o->destroy_pending() || !o->active_in_hierarchy()) continue;
    for (auto& c : o->components())
      if (auto* l = dynamic_cast<Listener*>(c.get()); l && c->active_and_enabled()) l->hear(out);
    const auto& children = o->transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->object());
  }
  return out;
}

TEST(RegistryInterfaces, ListedInSceneTreeOrderAsTheSceneWalkFoundThem) {
  test::TestEngine e;
  SceneObject& b = create_object("b");
  SceneObject& a = create_object("a");
  SceneObject& a2 = create_object("a2", &a.transform());
  SceneObject& a1 = create_object("a1", &a.transform());
  ear(a1, "a1");
  ear(b, "b");
  ear(a2, "a2");
  ear(a, "a");
  a.add_component<Plain>();
  ear(a, "a'");
  a1.add_component<LoudPlain>();
  SceneObject& a11 = create_object("a11", &a1.transform());
  ear(a11, "a11");
  EXPECT_EQ(heard(e.engine()), (std::vector<std::string>{"b", "a", "a'", "a2", "a1", "loud", "a11"}));
  EXPECT_EQ(heard(e.engine()), walked(e.engine()));

  // Moves, reorders, switching off, destruction: the list follows.
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"sibling order", [&] { a1.transform().set_sibling_index(0); }},
      {"new parent", [&] { b.transform().set_parent(&a2.transform()); }},
      {"back to a root", [&] { a1.transform().set_parent(nullptr); }},
      {"inactive subtree", [&] { a.set_active(false); }},
      {"active again", [&] { a.set_active(true); }},
      {"disabled", [&] { a.get_component<Ear>()->set_enabled(false); }},
      {"a new one", [&] { ear(create_object("c", &a.transform()), "c"); }},
      {"destroyed", [&] { destroy(a2); }},
      {"removed", [&] { e.frames(1); }},
      {"a component alone", [&] { destroy(*a11.get_component<Ear>()); }},
  };
  for (const Step& s : steps) {
    s.change();
    EXPECT_EQ(heard(e.engine()), walked(e.engine())) << s.what;
  }
  EXPECT_EQ(heard(e.engine()), (std::vector<std::string>{"a'", "c", "a1", "loud"}));
}

TEST(RegistryInterfaces, AsFindsTheInterfaceOfAComponentWithoutACast) {
  test::TestEngine e;
  SceneObject& o = create_object("o");
  Plain& plain = o.add_component<Plain>();
  LoudPlain& loud = o.add_component<LoudPlain>();
  EXPECT_EQ(e->as<Listener>(plain), nullptr);  // the list is made now, from what exists
  EXPECT_EQ(e->as<Listener>(loud), static_cast<Listener*>(&loud));
  Ear& later = ear(o, "later");
  EXPECT_EQ(e->as<Listener>(later), static_cast<Listener*>(&later));
  destroy(later);
  e.frames(1);
  EXPECT_EQ(heard(e.engine()), (std::vector<std::string>{"loud"}));
}

}  // namespace
}  // namespace bb
