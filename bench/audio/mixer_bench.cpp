// What sound costs: mixing one device block (512 frames, about 11 ms at 48 kHz) on the audio
// thread with few and with the most voices, and the per-frame settings read on the game thread.
// The goal: a full block well under a tenth of a millisecond, the settings read a few microseconds.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/audio/audio_subsystem.hpp"
#include "platform/audio/mixer.hpp"
#include "platform/audio/sound_bank.hpp"
#include "platform/store/settings_store.hpp"

namespace {

void BM_MixBlock(benchmark::State& state) {
  const bb::SoundBank bank(48000);
  bb::Mixer mixer;
  mixer.set_master(0.8f);
  std::vector<float> out(2 * 512);
  const auto voices = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // Keeps the requested number sounding: the long explosion as one-shots, plus one jet loop.
    mixer.loop(1, *bank.find("jet"), 0.4f, 1.3f);
    mixer.release_unsteered_loops();
    while (mixer.voices() < voices) mixer.play(*bank.find("robot_destroyed"), 0.5f);
    mixer.mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(8)->Arg(static_cast<long>(bb::Mixer::max_voices));

void BM_ApplySettingsEachFrame(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "bb_audio_bench";
  std::filesystem::create_directories(dir);
  {
    bb::SettingsStore store(dir);
    store.set_float("volume", 0.6f);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    bb::AudioSubsystem audio(&store);
    for (auto _ : state) audio.pump_events();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ApplySettingsEachFrame);

}  // namespace

BENCHMARK_MAIN();
