#pragma once
// The back end with no window: turns SIGINT and SIGTERM into the application's quit event, so a
// headless client or a bots-only run ends cleanly (quit callbacks run, the store is closed).

#include "platform/core/subsystem.hpp"

namespace bb {

class Engine;

class HeadlessBackend : public Subsystem {
 public:
  explicit HeadlessBackend(Engine& engine);
  ~HeadlessBackend() override;
  void pump_events() override;

 private:
  Engine& engine_;
  bool quit_delivered_ = false;
};

}  // namespace bb
