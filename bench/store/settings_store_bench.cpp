// Settings store throughput on a real file with durability on (WAL, a full sync per commit):
// single writes, a robot design saved as one batch, and reads.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/core/log.hpp"
#include "platform/store/settings_store.hpp"

namespace {

// A fresh store in its own temporary folder, removed afterwards. BB_BENCH_DIR chooses where the
// folder goes (to measure the disk the game will really use rather than the temp folder's).
class BenchStore {
 public:
  BenchStore() {
    const char* root = std::getenv("BB_BENCH_DIR");
    std::string pattern = ((root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path()) /
                           "boxbots-bench-XXXXXX")
                              .string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    dir_ = pattern;
    store_ = std::make_unique<bb::SettingsStore>(dir_);
  }
  ~BenchStore() {
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bb::SettingsStore& operator*() { return *store_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<bb::SettingsStore> store_;
};

void BM_SetInt(benchmark::State& state) {
  BenchStore store;
  std::int32_t n = 0;
  for (auto _ : state) (*store).set_int("pointmax", ++n);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetInt)->UseRealTime();

void BM_SetString(benchmark::State& state) {
  BenchStore store;
  for (auto _ : state) (*store).set_string("name", "vobu123");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetString)->UseRealTime();

// The editor's save of a design with `blocks` blocks: the count and seven values per block,
// committed together.
void BM_SaveDesignBatch(benchmark::State& state) {
  BenchStore store;
  const int blocks = static_cast<int>(state.range(0));
  for (auto _ : state) {
    bb::SettingsStore::Batch batch(*store);
    (*store).set_int("slot0", blocks);
    for (int i = 0; i < blocks; ++i) {
      const std::string k = "slot0_" + std::to_string(i);
      (*store).set_string(k + "name", "Box");
      for (const char* axis : {"px", "py", "pz", "rx", "ry", "rz"}) (*store).set_float(k + axis, static_cast<float>(i));
    }
  }
  state.SetItemsProcessed(state.iterations() * (1 + 7 * blocks));
}
BENCHMARK(BM_SaveDesignBatch)->Arg(50)->UseRealTime();

void BM_GetInt(benchmark::State& state) {
  BenchStore store;
  (*store).set_int("pointmax", 12);
  for (auto _ : state) benchmark::DoNotOptimize((*store).get_int("pointmax"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetInt);

void BM_GetFloatAmong1000(benchmark::State& state) {
  BenchStore store;
  {
    bb::SettingsStore::Batch batch(*store);
    for (int i = 0; i < 1000; ++i) (*store).set_float("slot0_" + std::to_string(i) + "px", 1.0f);
  }
  for (auto _ : state) benchmark::DoNotOptimize((*store).get_float("slot0_500px"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFloatAmong1000);

void BM_GetStringAbsent(benchmark::State& state) {
  BenchStore store;
  for (auto _ : state) benchmark::DoNotOptimize((*store).get_string("server", "eu"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStringAbsent);

}  // namespace

BENCHMARK_MAIN();
