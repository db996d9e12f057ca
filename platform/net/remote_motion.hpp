#pragma once
// Internal: the pose of an object that another device moves, on its owner's clock. Poses arrive
// stamped with the owner's time (RemoteTimeline plays that clock back here); the object is shown
// where its owner had it at the time played, interpolated between the poses around it. When the
// newest pose runs out (updates late or lost) it carries on at its last speed and rate of turn
// for at most max_extrapolation (and max_carry), then holds; when the next pose shows that it went elsewhere, the
// difference is closed over a short glide instead of in one step, unless it is a leap (a respawn, a teleport) that no
// glide should cross.

#include <deque>

#include "platform/core/math.hpp"

namespace bb::net_detail {

class RemoteMotion {
 public:
  static constexpr double max_extrapolation = 0.15;  // seconds past the newest pose
  static constexpr double glide_time = 0.1;          // seconds in which most of a correction closes
  // ... but no faster than the object moves (or this, units a second, when it hardly does), so
  // that the glide never looks like a jump.
  static constexpr float min_glide_speed = 1.0f;
  static constexpr float leap = 3.0f;       // units: a correction this large is a jump
  static constexpr float max_carry = 1.0f;  // units it goes on past the newest pose at most

  // Where the object was made, and its owner's send period in seconds.
  RemoteMotion(Vec3 position, Quat rotation, double interval);

  // The pose the owner had at `time` (seconds of its clock, increasing).
  void add(double time, Vec3 position, Quat rotation);

  // The pose to show at `time` of the owner's clock. False when nothing changed since the last
  // call that returned the pose it rests at (the object may be left alone).
  bool sample(double time, Vec3& position, Quat& rotation);

 private:
  struct Snapshot {
    double time;
    Vec3 position;
    Quat rotation;
    bool rested = false;  // the pose it rested at until a move (no speed to carry on from)
  };
  // The first pose later than `time` (the end when there is none).
  std::deque<Snapshot>::const_iterator first_after(double time) const;
  // Where the poses put the object at `time`, ignoring any correction under way.
  void pose_at(double time, Vec3& position, Quat& rotation) const;
  // How fast the poses move the object at `time` (units a second).
  float speed_at(double time) const;
  bool at_rest() const;

  std::deque<Snapshot> snapshots_;
  double interval_;
  // What was shown last, and at what time, and the correction being glided away: shown = the
  // poses' own pose plus it.
  bool shown_any_ = false;
  double shown_time_ = 0;
  Vec3 shown_position_{0};
  Quat shown_rotation_ = identity_rotation();
  Vec3 offset_position_{0};
  Quat offset_rotation_ = identity_rotation();
  bool settled_ = false;
};

}  // namespace bb::net_detail
