#pragma once
// A periodic status line for headless clients, bots-only runs and tests of whole processes:
//   "status scene=room_game robots=2 [vobu123:8 vobu456:8] players=1 [vobu123:8] items=57
//    scores=[vobu123:3 vobu456:12] me=-12.5,40"
// (each robot's name and the number of parts hanging under it, then the human players' robots
// alone, the arena items, each robot's score, as this device sees them, and where this device's
// own player robot is, when it has one).

#include "platform/core/subsystem.hpp"

namespace bb {

class StatusReport : public Subsystem {
 public:
  explicit StatusReport(double interval_seconds) : interval_(interval_seconds) {}
  void end_of_frame() override;

 private:
  double interval_;
  double next_ = 0.0;
};

}  // namespace bb
