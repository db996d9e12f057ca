/*
 * Returns the thread's current audio subsystem or, with none attached, a per-thread silent object,
 * so callers have no null to test for.
 */
#include "platform/audio/audio.hpp"

#include "platform/audio/audio_subsystem.hpp"

namespace bb {
namespace {

class SilentAudio : public Audio {
 public:
  void play(std::string_view, float) override {}
  void loop(std::string_view, std::uint64_t, float, float) override {}
};

}  // namespace

Audio& audio() {
  if (Audio* current = AudioSubsystem::current()) return *current;
  thread_local SilentAudio silent;
  return silent;
}

}  // namespace bb
