#pragma once
// Internal: smooths the pose of an object that another device moves. Updates arrive at the send
// rate with jitter; the object is shown a fixed delay behind the newest one, interpolated between
// the two updates around that moment, and held at the newest one when updates stop.

#include <deque>

#include "platform/core/math.hpp"

namespace bb::net_detail {

class RemoteMotion {
 public:
  // `interval`: the sender's period between updates, in seconds.
  RemoteMotion(Vec3 position, Quat rotation, double interval) : latest_{0.0, position, rotation}, interval_(interval) {}

  // A new pose arrived at `time` (the receiver's clock, seconds).
  void add(double time, Vec3 position, Quat rotation);

  // The pose to show at `render_time`. False when nothing changed since the last call that
  // returned the newest pose (the object is at rest and may be left alone).
  bool sample(double render_time, Vec3& position, Quat& rotation);

 private:
  struct Snapshot {
    double time;
    Vec3 position;
    Quat rotation;
  };
  std::deque<Snapshot> snapshots_;
  Snapshot latest_;
  double interval_;
  bool settled_ = true;
};

}  // namespace bb::net_detail
