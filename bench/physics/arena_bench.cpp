// One fixed step of a full arena through the physics layer, the same scene built directly in
// Box2D in the same run (and the ratio of the two), and point queries in that scene.
//
// The arena: 15 robots of 40 one-unit blocks (a core on the root, 39 blocks under a part
// container), driven round a circle through their transforms as players drive them; 100 solid items; 300 trigger
// projectiles flying at 20 units per second, wrapped back into the arena when they leave it.
// Contacts are dispatched: to listener components in the layer, to the same counting in raw.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"

namespace {

constexpr int item_count = 100;
constexpr float projectile_speed = 20.0f;
constexpr float arena = 75.0f;
constexpr float dt = bb::TimeState::fixed_delta;

// How big the arena is: the full arena by default.
struct Scale {
  int robots = 15;
  int blocks = 40;  // per robot, the core included
  int projectiles = 300;
};

// Everything both scenes start from, drawn from a fixed seed.
struct ArenaPlan {
  Scale scale;
  std::vector<bb::Vec2> block_offsets;  // in the robot's frame; [0] is the core at the origin
  std::vector<bb::Vec2> items;
  std::vector<bb::Vec2> projectile_positions;
  std::vector<bb::Vec2> projectile_velocities;
  std::vector<bb::Vec2> query_points;

  explicit ArenaPlan(Scale s = {}) : scale(s) {
    // Rows of eight round the core: 40 blocks fill an 8 x 5 rectangle.
    block_offsets.emplace_back(0.0f);
    for (int k = 0; int(block_offsets.size()) < s.blocks; ++k) {
      const int x = k % 8 - 4, y = k / 8 % 5 - 2, layer = k / 40;
      if (x == 0 && y == 0 && layer == 0) continue;
      block_offsets.emplace_back(float(x + 8 * layer), float(y));
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-70.0f, 70.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    for (int i = 0; i < item_count; ++i) items.emplace_back(std::floor(pos(rng)), std::floor(pos(rng)));
    for (int i = 0; i < s.projectiles; ++i) {
      projectile_positions.emplace_back(pos(rng), pos(rng));
      const float a = turn(rng);
      projectile_velocities.emplace_back(projectile_speed * std::cos(a), projectile_speed * std::sin(a));
    }
    for (int i = 0; i < 1024; ++i) query_points.emplace_back(pos(rng), pos(rng));
  }
};

// Where robot r is at step n: spread round a circle of radius 40, heading along it at a player
// robot's full speed (4 units per second).
constexpr float robot_speed = 4.0f;
void robot_pose(int r, int robots, long n, bb::Vec2& position, float& angle) {
  const float a = 6.2831853f * float(r) / float(robots) + robot_speed * dt / 40.0f * float(n);
  position = {40.0f * std::cos(a), 40.0f * std::sin(a)};
  angle = a + 1.5707963f;
}

float wrapped(float v) { return v > arena ? v - 2.0f * arena : v < -arena ? v + 2.0f * arena : v; }

// ---- The scene through the physics layer. ----

class Counter : public bb::Component, public bb::ContactListener {
  BB_COMPONENT(Counter)
 public:
  void on_contact_begin(const bb::Contact& c) override {
    ++contacts;
    benchmark::DoNotOptimize(&c.own);
  }
  long contacts = 0;
};

struct LayerArena {
  std::unique_ptr<bb::Engine> engine;
  bb::PhysicsWorld* world = nullptr;
  std::vector<bb::SceneObject*> robots;
  std::vector<bb::SceneObject*> projectiles;
  std::vector<Counter*> counters;
  long steps = 0;

  long contacts() const {
    long n = 0;
    for (const Counter* c : counters) n += c->contacts;
    return n;
  }

  ArenaPlan p;

  explicit LayerArena(Scale scale = {}) : p(scale) {
    const auto data = std::filesystem::temp_directory_path() / "boxbots-bench-physics";
    engine = std::make_unique<bb::Engine>(bb::EngineOptions{BB_ASSETS_DIR, data.string(), 1});
    std::string error;
    auto settings = bb::PhysicsSettings::load(std::string(BB_ASSETS_DIR) + "/physics.json", &error);
    world = &engine->attach(std::make_unique<bb::PhysicsWorld>(*engine, settings.value_or(bb::PhysicsSettings{})));
    const int box_kill = bb::layer_index("box_kill");
    for (int r = 0; r < p.scale.robots; ++r) {
      bb::SceneObject& root = bb::create_object("robot");
      root.set_layer(box_kill);
      root.add_component<bb::RigidBody>();
      root.add_component<bb::BoxCollider>();
      counters.push_back(&root.add_component<Counter>());
      bb::SceneObject& container = bb::create_object("box", &root.transform());
      for (std::size_t b = 1; b < p.block_offsets.size(); ++b) {
        bb::SceneObject& block = bb::create_object("block", &container.transform());
        block.set_layer(box_kill);
        block.transform().set_local_position(bb::Vec3(p.block_offsets[b], 0.0f));
        block.add_component<bb::BoxCollider>();
      }
      robots.push_back(&root);
    }
    bb::SceneObject& items = bb::create_object("items");
    for (bb::Vec2 at : p.items) {
      bb::SceneObject& item = bb::create_object("item", &items.transform());
      item.set_layer(bb::layer_index("item"));
      item.transform().set_local_position(bb::Vec3(at, 0.0f));
      item.add_component<bb::BoxCollider>();
      counters.push_back(&item.add_component<Counter>());
    }
    bb::SceneObject& holder = bb::create_object("projectiles");
    for (int i = 0; i < p.scale.projectiles; ++i) {
      bb::SceneObject& shot = bb::create_object("shot", &holder.transform());
      shot.set_layer(bb::layer_index("projectile"));
      shot.transform().set_local_position(bb::Vec3(p.projectile_positions[std::size_t(i)], 0.0f));
      auto& rb = shot.add_component<bb::RigidBody>();
      rb.set_body_type(bb::BodyType::shot);
      rb.set_velocity(p.projectile_velocities[std::size_t(i)]);
      auto& c = shot.add_component<bb::CircleCollider>();
      c.set_radius(0.15f);
      c.set_trigger(true);
      projectiles.push_back(&shot);
    }
    step();
  }

  void step() {
    for (int r = 0; r < p.scale.robots; ++r) {
      bb::Vec2 at;
      float angle;
      robot_pose(r, p.scale.robots, steps, at, angle);
      robots[std::size_t(r)]->transform().set_position_and_rotation(bb::Vec3(at, 0.0f),
                                                                    bb::quat_from_z(angle * bb::rad_to_deg));
    }
    for (bb::SceneObject* shot : projectiles) {  // under a holder at the origin
      const bb::Vec3 p = shot->transform().local_position();
      if (std::fabs(p.x) > arena || std::fabs(p.y) > arena)
        shot->transform().set_local_position({wrapped(p.x), wrapped(p.y), 0.0f});
    }
    world->after_fixed_update();
    ++steps;
  }
};

// ---- The same scene built directly in Box2D. ----

struct RawArena : b2ContactListener {
  struct Tag {
    long contacts = 0;
  };
  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<b2Body*> robots;
  std::vector<b2Body*> projectiles;
  std::vector<std::unique_ptr<Tag>> tags;  // what the listener components count in the layer
  std::vector<std::pair<b2Fixture*, b2Fixture*>> begun;
  long steps = 0;

  long contacts() const {
    long n = 0;
    for (const auto& t : tags) n += t->contacts;
    return n;
  }

  static b2Filter filter(std::uint16_t category, std::uint16_t mask) {
    b2Filter f;
    f.categoryBits = category;
    f.maskBits = mask;
    return f;
  }

  ArenaPlan p;

  explicit RawArena(Scale scale = {}) : p(scale) {
    world.SetContactListener(this);
    // The layer matrix of assets/physics.json for these three layers, as bits.
    const std::uint16_t robot_bit = 1u << 7, item_bit = 1u << 5, shot_bit = 1u << 4;
    const std::uint16_t robot_mask = robot_bit | item_bit | shot_bit, item_mask = robot_bit | shot_bit,
                        shot_mask = robot_bit | item_bit;
    for (int r = 0; r < p.scale.robots; ++r) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      tags.push_back(std::make_unique<Tag>());
      def.userData.pointer = reinterpret_cast<std::uintptr_t>(tags.back().get());
      b2Body* body = world.CreateBody(&def);
      for (bb::Vec2 o : p.block_offsets) {
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f, b2Vec2(o.x, o.y), 0.0f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.density = 1.0f;
        fd.friction = 0.4f;
        fd.filter = filter(robot_bit, robot_mask);
        body->CreateFixture(&fd);
      }
      robots.push_back(body);
    }
    for (bb::Vec2 at : p.items) {
      b2BodyDef def;
      def.position.Set(at.x, at.y);
      tags.push_back(std::make_unique<Tag>());
      def.userData.pointer = reinterpret_cast<std::uintptr_t>(tags.back().get());
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(0.5f, 0.5f);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.friction = 0.4f;
      fd.filter = filter(item_bit, item_mask);
      body->CreateFixture(&fd);
    }
    for (int i = 0; i < p.scale.projectiles; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set(p.projectile_positions[std::size_t(i)].x, p.projectile_positions[std::size_t(i)].y);
      def.linearVelocity.Set(p.projectile_velocities[std::size_t(i)].x, p.projectile_velocities[std::size_t(i)].y);
      b2Body* body = world.CreateBody(&def);
      b2CircleShape circle;
      circle.m_radius = 0.15f;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = 1.0f;
      fd.isSensor = true;
      fd.filter = filter(shot_bit, shot_mask);
      body->CreateFixture(&fd);
      projectiles.push_back(body);
    }
    step();
  }

  void BeginContact(b2Contact* c) override { begun.emplace_back(c->GetFixtureA(), c->GetFixtureB()); }

  void step() {
    for (int r = 0; r < p.scale.robots; ++r) {
      bb::Vec2 at;
      float angle;
      robot_pose(r, p.scale.robots, steps, at, angle);
      // Carried to the place by velocity, the cheap way a body moves in Box2D.
      b2Body& body = *robots[std::size_t(r)];
      const b2Vec2 d = b2Vec2(at.x, at.y) - body.GetPosition();
      if (d.LengthSquared() > 1.0f) {
        body.SetTransform(b2Vec2(at.x, at.y), angle);
        continue;
      }
      body.SetLinearVelocity((1.0f / dt) * d);
      body.SetAngularVelocity(std::remainder(angle - body.GetAngle(), 6.2831853f) / dt);
      body.SetAwake(true);
    }
    for (b2Body* shot : projectiles) {
      const b2Vec2 p = shot->GetPosition();
      if (std::fabs(p.x) > arena || std::fabs(p.y) > arena)
        shot->SetTransform(b2Vec2(wrapped(p.x), wrapped(p.y)), shot->GetAngle());
    }
    world.Step(dt, 8, 3);
    for (auto [a, b] : begun)
      for (b2Fixture* f : {a, b})
        if (auto* tag = reinterpret_cast<Tag*>(f->GetBody()->GetUserData().pointer)) ++tag->contacts;
    begun.clear();
    ++steps;
  }
};

void BM_ArenaStep(benchmark::State& state) {
  LayerArena arena;
  for (auto _ : state) arena.step();
  state.counters["bodies"] = double(arena.world->body_count());
  state.counters["fixtures"] = double(arena.world->fixture_count());
  state.counters["contacts_per_step"] = double(arena.contacts()) / double(arena.steps);
}
BENCHMARK(BM_ArenaStep)->Unit(benchmark::kMillisecond);

void BM_ArenaStepRawBox2D(benchmark::State& state) {
  RawArena arena;
  for (auto _ : state) arena.step();
  state.counters["bodies"] = double(arena.world.GetBodyCount());
  state.counters["contacts_per_step"] = double(arena.contacts()) / double(arena.steps);
}
BENCHMARK(BM_ArenaStepRawBox2D)->Unit(benchmark::kMillisecond);

// Both scenes stepped alternately in one loop, so that they see the same machine state; the
// "ratio" counter is the layer's time over raw Box2D's (the goal is at most 1.25).
void BM_ArenaStepRatio(benchmark::State& state) {
  LayerArena layer;
  RawArena raw;
  using clock = std::chrono::steady_clock;
  clock::duration layer_time{}, raw_time{};
  for (auto _ : state) {
    auto t0 = clock::now();
    layer.step();
    auto t1 = clock::now();
    raw.step();
    auto t2 = clock::now();
    layer_time += t1 - t0;
    raw_time += t2 - t1;
  }
  const double n = double(state.iterations());
  state.counters["layer_ms"] = std::chrono::duration<double, std::milli>(layer_time).count() / n;
  state.counters["raw_ms"] = std::chrono::duration<double, std::milli>(raw_time).count() / n;
  state.counters["ratio"] = double(layer_time.count()) / double(raw_time.count());
}
BENCHMARK(BM_ArenaStepRatio)->Unit(benchmark::kMillisecond);

// One point query in the arena after a step, as the connectivity sweep and the editor make them:
// half at block centres of a robot, half anywhere.
void BM_PointQuery(benchmark::State& state) {
  LayerArena arena;
  const ArenaPlan& p = arena.p;
  std::vector<bb::Vec2> points;
  for (std::size_t i = 0; i < p.query_points.size(); ++i) {
    if (i % 2 == 0) {
      const bb::Transform& robot = arena.robots[i / 2 % p.scale.robots]->transform();
      const bb::Vec3 w = robot.transform_point(bb::Vec3(p.block_offsets[i / 2 % p.block_offsets.size()], 0.0f));
      points.emplace_back(w.x, w.y);
    } else {
      points.push_back(p.query_points[i]);
    }
  }
  std::size_t i = 0;
  long found = 0;
  for (auto _ : state) {
    found += bb::overlap_point(points[i], bb::all_layers) != nullptr;
    i = (i + 1) % points.size();
  }
  state.counters["hit_share"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PointQuery)->Unit(benchmark::kNanosecond);

// The first point query after the robots were moved for the next step (what the sweep and the
// bots' sensing ask in a frame), against the same query with nothing moved.
void BM_PointQueryAfterMoves(benchmark::State& state) {
  LayerArena arena;
  const ArenaPlan& p = arena.p;
  const bool moved = state.range(0) != 0;
  long n = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (moved) {
      for (int r = 0; r < p.scale.robots; ++r) {
        bb::Vec2 at;
        float angle;
        robot_pose(r, p.scale.robots, n, at, angle);
        arena.robots[std::size_t(r)]->transform().set_position_and_rotation(bb::Vec3(at, 0.0f),
                                                                            bb::quat_from_z(angle * bb::rad_to_deg));
      }
      ++n;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(bb::overlap_point(p.query_points[i], bb::all_layers));
    i = (i + 1) % p.query_points.size();
  }
}
BENCHMARK(BM_PointQueryAfterMoves)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// How a step grows: robots, blocks per robot and projectiles varied one at a time round the full
// arena (15 robots of 40 blocks, 300 projectiles, 100 items).
void BM_ArenaStepScale(benchmark::State& state) {
  LayerArena arena(Scale{int(state.range(0)), int(state.range(1)), int(state.range(2))});
  for (auto _ : state) arena.step();
  state.counters["fixtures"] = double(arena.world->fixture_count());
}
BENCHMARK(BM_ArenaStepScale)
    ->ArgNames({"robots", "blocks", "shots"})
    ->Args({5, 40, 300})
    ->Args({15, 40, 300})
    ->Args({30, 40, 300})
    ->Args({15, 10, 300})
    ->Args({15, 80, 300})
    ->Args({15, 40, 0})
    ->Args({15, 40, 600})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
