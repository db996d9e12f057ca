// Cost of one frame of the loop with many objects, each with a per-frame component and a
// repeating timer.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/core/core.hpp"
#include "platform/core/engine.hpp"

namespace {

class Spinner : public bb::Component {
  BB_COMPONENT(Spinner)
 public:
  float angle = 0;
  int ticks = 0;
  void update() override { angle += 90.0f * bb::delta_time(); }
  void tick() { ++ticks; }
  static void describe(bb::Describe<Spinner>& d) { d.method("tick", &Spinner::tick); }
};

void BM_FrameWithObjects(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / "boxbots-bench-core";
  bb::Engine engine(bb::EngineOptions{BB_ASSETS_DIR, data.string(), 1});
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto& s = bb::create_object("o").add_component<Spinner>();
    // Spread the timers so a realistic share falls due each frame.
    s.invoke_repeating("tick", 0.01f * static_cast<float>(i % 100), 1.0f);
  }
  engine.frame(1.0f / 60);
  for (auto _ : state) engine.frame(1.0f / 60);
  state.counters["objects"] = n;
}
BENCHMARK(BM_FrameWithObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
