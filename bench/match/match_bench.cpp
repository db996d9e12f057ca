// The match's game logic on one device: a full arena frame (guns silent, and every gun firing with
// its shots hitting the robots across) and the cost of one sweep cycle, with the real physics and
// the robots made through a network client in a room of an in-process room service (the frame
// includes the client's receive and send phases).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "match/control_map.hpp"
#include "match/player_control.hpp"
#include "match/scr_box.hpp"
#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"
#include "platform/net/net.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "service/server.hpp"

namespace {

using namespace boxbots;

constexpr float frame_dt = 1.0f / 60.0f;

bb::service::ServiceConfig service_config() {
  bb::service::ServiceConfig c;
  c.max_peers = 4;
  // One device makes 600 objects at once here; the per-player caps are for real matches.
  c.reliable_rate = c.reliable_burst = 1e6;
  c.state_rate = c.state_burst = 1e6;
  return c;
}

struct Arena {
  std::filesystem::path data = std::filesystem::temp_directory_path() / "bb_match_bench";
  bb::service::Server service{service_config()};
  bb::Engine engine{bb::EngineOptions{BB_ASSETS_DIR, data.string(), 7}};
  bb::NetworkClient* net = nullptr;
  std::vector<Player_Control*> live_robots;

  Arena() {
    std::string error;
    auto physics = bb::PhysicsSettings::load(std::string(BB_ASSETS_DIR) + "/physics.json", &error);
    if (!physics) throw std::runtime_error(error);
    // The robots read the build budget from the store when they start.
    engine.attach(std::make_unique<bb::SettingsStore>(data));
    engine.attach(std::make_unique<bb::PhysicsWorld>(engine, std::move(*physics)));
    net = &engine.attach(std::make_unique<bb::NetworkClient>(engine, bb::NetworkClientOptions{}));
    engine.attach(std::make_unique<bb::UiSystem>());
    if (!service.start(0, "127.0.0.1")) throw std::runtime_error(service.error());
    net->connect_to_address("127.0.0.1:" + std::to_string(service.port()), "bench");
    pump([&] { return net->in_lobby(); });
    net->create_room(bb::RoomOptions{"", 15, true, true});
    pump([&] { return net->in_room(); });
  }
  ~Arena() { service.stop(); }

  template <class Done>
  void pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no room");
      engine.frame(frame_dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A robot of 40 blocks: the core and 39 blocks filling an 8 x 5 rectangle around it, the front
  // column's four outer blocks one gun of each kind.
  bb::SceneObject& robot(const char* templ, bb::Vec3 at) {
    bb::SceneObject& r = *net->instantiate(templ, at, bb::identity_rotation(), 0, {bb::Value{"bot"}});
    live_robots.push_back(r.get_component<Player_Control>());
    const bb::ValueList data{r.get_component<bb::NetworkView>()->view_id()};
    static constexpr const char* guns[] = {"gun1", "gun2", "box1", "gun3", "gun4"};
    for (int y = -2; y <= 2; ++y)
      for (int x = -3; x <= 4; ++x)
        if (x != 0 || y != 0)
          net->instantiate(x == 4 ? guns[y + 2] : "box1", {static_cast<float>(x), static_cast<float>(y), 0},
                           bb::identity_rotation(), 0, data);
    return r;
  }
  // A bot of the shipped "AI01", which builds one of the bot designs and drives itself.
  bb::SceneObject& bot(bb::Vec3 at) {
    bb::SceneObject& r = *net->instantiate("AI01", at, bb::identity_rotation(), 0, {bb::Value{"bot"}});
    live_robots.push_back(r.get_component<Player_Control>());
    return r;
  }
  // The holders of shots and items, the item spawner, and the arena full of items at once.
  void arena_items() {
    bb::create_object("AmmMap").set_tag("AmmMap");
    bb::SceneObject& holder = bb::create_object("BoxMapp");
    holder.set_tag("BoxMapp");
    holder.add_component<Control_Map>();
    for (int i = 0; i < Control_Map::max_items - Control_Map::initial_items - 1; ++i) Control_Map::create_item();
  }
  // Hits cost hit points but destroy nothing, so the frame stays the same from one to the next.
  static constexpr float plenty = 1e6f;
  void unbreakable() {
    for (bb::SceneObject* o : engine.find_all_with_tag("Player"))
      for (ScrBox* b : o->get_components_in_children<ScrBox>()) b->hp = plenty;
  }
  // Hit points taken from all robots so far.
  double damage() const {
    double lost = 0;
    for (bb::SceneObject* o : engine.find_all_with_tag("Player"))
      for (ScrBox* b : o->get_components_in_children<ScrBox>()) lost += plenty - b->hp;
    return lost;
  }
  std::size_t live_shots() const { return engine.find_all_with_tag("Amm").size(); }
  // Parks a bot's own driver and takes its own design off (the blocks after the 39 that robot()
  // hangs on it): it fires and aims as the benchmark sets them, and drive() moves it at the speed
  // and turning rate it had, which its parked driver no longer uses.
  struct Pace {
    float speed = 0.0f, turn = 0.0f;
    bool held = false;
  };
  std::vector<Pace> paces;  // by live_robots index
  void hold_still(std::size_t i) {
    Player_Control& pc = *live_robots[i];
    pc.cancel_invoke("getSensor");
    pc.cancel_invoke("getMove");
    const std::vector<bb::Transform*> blocks = pc.box->children();
    for (std::size_t k = 39; k < blocks.size(); ++k) net->destroy(blocks[k]->object());
    engine.frame(frame_dt);
    if (paces.size() < live_robots.size()) paces.resize(live_robots.size());
    paces[i] = {pc.speed(), pc.turn_rate(), true};
    pc.player_speed = -pc.player_Addspeed;
    pc.player_rotate = -pc.player_Addrotate;
  }
  // Drives every robot as a player drives one: full ahead along its facing at its own speed,
  // turning at its own rate one way and then the other (each robot on its own beat), the robot
  // turned through its transform as the game's driving code does. Robots stay in the arena.
  void drive() {
    ++frames;
    for (std::size_t i = 0; i < live_robots.size(); ++i) {
      Player_Control& pc = *live_robots[i];
      bb::Transform& t = pc.transform();
      const float h = ((frames / 90 + i) % 3) == 0 ? 0.0f : (((frames / 90 + i) % 3) == 1 ? 1.0f : -1.0f);
      const bb::Vec3 from = t.position();
      const Pace own = i < paces.size() && paces[i].held ? paces[i] : Pace{pc.speed(), pc.turn_rate(), false};
      t.set_position(bb::move_towards(from, from + t.right(), frame_dt * own.speed));
      const float heading = t.euler_angles().z;
      t.set_rotation(bb::nlerp(t.rotation(), bb::quat_from_z(heading - 90.0f * h), own.turn * frame_dt));
    }
  }
  void frame() {
    drive();
    engine.frame(frame_dt);
  }
  std::size_t frames = 0;

  // Runs the set-up frames; the idle check is switched off, since one whose robots stop (a
  // robot turning on the spot at the arena's edge) would see them removed as idle, and so is the
  // bot creation, so that the arena holds the robots made here and no others.
  void settle() {
    for (int i = 0; i < 30; ++i) engine.frame(frame_dt);
    for (auto* pc : live_robots) {
      pc->cancel_invoke("setafk");
      pc->cancel_invoke("setScore");
    }
  }
};

// 15 robots of 40 blocks driving: the local player's (sweeping), and bots in two rows facing each
// other. Argument 1: every bot fires all four guns at the row across (about 300 shots live, hits
// on every step); 0: the same arena with the guns silent.
void BM_ArenaFrame(benchmark::State& state) {
  const bool firing = state.range(0) != 0;
  Arena arena;
  arena.robot("Player", {0, 60, 0});
  for (int i = 0; i < 14; ++i) {
    const bool low = i % 2 == 0;
    bb::SceneObject& bot = arena.robot("AI01", {static_cast<float>(-60 + 9 * i), low ? -15.0f : 15.0f, 0});
    auto& pc = *bot.get_component<Player_Control>();
    pc.angel_move = low ? 80 : -100;
    pc.player_atk = firing;
  }
  arena.settle();
  for (std::size_t i = 0; i < arena.live_robots.size(); ++i)
    if (arena.live_robots[i]->ai) {
      arena.hold_still(i);
      arena.live_robots[i]->player_atk = firing;
    }
  arena.unbreakable();
  for (int i = 0; i < 150; ++i) arena.frame();  // shots fill the air
  const double damage_before = arena.damage();
  std::int64_t frames = 0;
  for (auto _ : state) {
    arena.frame();
    ++frames;
  }
  state.counters["objects"] = static_cast<double>(arena.engine.object_count());
  state.counters["shots"] = static_cast<double>(arena.live_shots());
  state.counters["damage/frame"] = (arena.damage() - damage_before) /
                                   static_cast<double>(std::max<std::int64_t>(frames, 1));
}
// A fixed number of frames, so that both variants measure the same drive through the arena.
BENCHMARK(BM_ArenaFrame)->Arg(0)->Arg(1)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The living arena: the local player's robot and 14 bots of the shipped designs driven by the bot
// driver in the middle third of the arena, where they meet, fire and hit (nothing breaks, so the
// frame stays comparable), and 100 items.
void BM_ArenaBotsFrame(benchmark::State& state) {
  Arena arena;
  arena.arena_items();
  arena.robot("Player", {0, 0, 0});
  for (int i = 0; i < 14; ++i)
    arena.bot({static_cast<float>(-21 + 6 * (i % 7)), static_cast<float>((i < 7) ? 12 : -12), 0});
  arena.settle();
  arena.unbreakable();
  for (int i = 0; i < 150; ++i) arena.engine.frame(frame_dt);  // past the first sensing, shots out
  const double damage_before = arena.damage();
  std::size_t firing = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    arena.engine.frame(frame_dt);
    for (const Player_Control* pc : arena.live_robots) firing += pc->player_atk ? 1 : 0;
    ++frames;
  }
  const double n = static_cast<double>(std::max<std::int64_t>(frames, 1));
  state.counters["objects"] = static_cast<double>(arena.engine.object_count());
  state.counters["items"] = static_cast<double>(bb::find_all_with_tag("BoxI").size());
  state.counters["shots"] = static_cast<double>(arena.live_shots());
  state.counters["firing robots"] = static_cast<double>(firing) / n;
  state.counters["damage/frame"] = (arena.damage() - damage_before) / n;
}
BENCHMARK(BM_ArenaBotsFrame)->Unit(benchmark::kMicrosecond);

// One whole sweep cycle of a driving 40-block robot: five steps of 0.01 s, one frame each at 60 frames a
// second, walking every block from the core's four sides.
void BM_SweepCycle(benchmark::State& state) {
  Arena arena;
  arena.robot("Player", {0, 0, 0});
  arena.settle();
  for (auto _ : state)
    for (int step = 0; step < 5; ++step) arena.frame();
  state.counters["objects"] = static_cast<double>(arena.engine.object_count());
}
BENCHMARK(BM_SweepCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
