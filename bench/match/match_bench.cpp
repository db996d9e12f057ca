// The match's game logic on one device: a full arena frame and the cost of one sweep cycle.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "match/net_link.hpp"
#include "match/player_control.hpp"
#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"

namespace {

using namespace boxbots;

constexpr float frame_dt = 1.0f / 60.0f;

struct Arena {
  std::filesystem::path data = std::filesystem::temp_directory_path() / "bb_match_bench";
  bb::Engine engine{bb::EngineOptions{BB_ASSETS_DIR, data.string(), 7}};
  OfflineNetLink net{"bench"};
  std::vector<Player_Control*> live_robots;
  Arena() { NetLink::install(&net); }
  ~Arena() { NetLink::install(nullptr); }

  // A robot of 40 blocks: the core and 39 body blocks filling an 8 x 5 rectangle around it.
  bb::SceneObject& robot(const char* templ, bb::Vec3 at) {
    bb::SceneObject& r = *net.instantiate(templ, at, bb::identity_rotation(), 0, {});
    live_robots.push_back(r.get_component<Player_Control>());
    const bb::ValueList data{net.view_id(r)};
    for (int y = -2; y <= 2; ++y)
      for (int x = -3; x <= 4; ++x)
        if (x != 0 || y != 0)
          net.instantiate("box1", {static_cast<float>(x), static_cast<float>(y), 0}, bb::identity_rotation(), 0, data);
    return r;
  }
  // Runs the set-up frames; the idle check is switched off, since a benchmark's robots stand
  // still far longer than 30 s of game time and would be removed as idle.
  void settle() {
    for (int i = 0; i < 30; ++i) engine.frame(frame_dt);
    for (auto* pc : live_robots) pc->cancel_invoke("setafk");
  }
};

// 15 robots of 40 blocks: the local player's (sweeping), and bots spread over the arena.
void BM_ArenaFrame(benchmark::State& state) {
  Arena arena;
  arena.robot("Player", {0, 0, 0});
  for (int i = 0; i < 14; ++i)
    arena.robot("AI01", {static_cast<float>(-60 + 9 * i), static_cast<float>((i % 2) ? 30 : -30), 0});
  arena.settle();
  for (auto _ : state) arena.engine.frame(frame_dt);
  state.counters["objects"] = static_cast<double>(arena.engine.object_count());
}
BENCHMARK(BM_ArenaFrame)->Unit(benchmark::kMicrosecond);

// One whole sweep cycle of a 40-block robot: five steps of 0.01 s, one frame each at 60 frames a
// second, walking every block from the core's four sides.
void BM_SweepCycle(benchmark::State& state) {
  Arena arena;
  arena.robot("Player", {0, 0, 0});
  arena.settle();
  for (auto _ : state)
    for (int step = 0; step < 5; ++step) arena.engine.frame(frame_dt);
  state.counters["objects"] = static_cast<double>(arena.engine.object_count());
}
BENCHMARK(BM_SweepCycle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
