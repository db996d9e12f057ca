/*
 * The signal handler only sets an atomic flag; pump_events finds it on the game's thread and
 * delivers the quit there.
 */
#include "platform/app/headless_backend.hpp"

#include <atomic>
#include <csignal>

#include "platform/core/engine.hpp"

namespace bb {
namespace {
std::atomic<bool> stop_signal{false};
extern "C" void on_stop_signal(int) { stop_signal.store(true); }
}  // namespace

HeadlessBackend::HeadlessBackend(Engine& engine) : engine_(engine) {
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
}

HeadlessBackend::~HeadlessBackend() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void HeadlessBackend::pump_events() {
  // The flag stays set, so quit_delivered_ keeps later frames from delivering quit again.
  if (stop_signal.load() && !quit_delivered_) {
    quit_delivered_ = true;
    engine_.deliver_quit();
  }
}

}  // namespace bb
