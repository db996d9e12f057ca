#include "platform/net/remote_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bb::net_detail {
namespace {

constexpr std::size_t max_snapshots = 64;
constexpr double kept_behind = 0.5;  // seconds of poses kept behind the time shown
constexpr float rest_epsilon = 1e-5f;

bool near_identity(Quat q) { return std::abs(std::abs(q.w) - 1.0f) < 1e-7f; }

}  // namespace

RemoteMotion::RemoteMotion(Vec3 position, Quat rotation, double interval) : interval_(interval) {
  // Where it was made, since before anyone knows when: it rests there until the first pose.
  snapshots_.push_back({-std::numeric_limits<double>::infinity(), position, rotation});
}

bool RemoteMotion::at_rest() const {
  if (snapshots_.size() < 2) return true;
  const Snapshot& a = snapshots_[snapshots_.size() - 2];
  const Snapshot& b = snapshots_.back();
  return glm::length(b.position - a.position) < rest_epsilon &&
         std::abs(glm::dot(a.rotation, b.rotation)) > 1.0f - 1e-7f;
}

void RemoteMotion::add(double time, Vec3 position, Quat rotation) {
  const Snapshot& newest = snapshots_.back();
  if (time <= newest.time) return;
  const bool ahead = shown_any_ && shown_time_ >= newest.time;
  // Owners send nothing while an object rests: a pose after a pause was left at most a period
  // ago, so the object holds until then instead of sliding over the whole pause. (A gap from
  // lost updates of a moving object is crossed as it came.)
  if (at_rest() && time - newest.time > 1.5 * interval_) {
    const Snapshot hold{time - interval_, newest.position, newest.rotation, true};
    snapshots_.push_back(hold);
  }
  snapshots_.push_back({time, position, rotation});
  while (snapshots_.size() > max_snapshots) snapshots_.pop_front();
  if (ahead) {
    // It was shown past the poses it had (carried on, or held): the new pose says where it went,
    // and the difference from what was shown glides away.
    Vec3 p;
    Quat q;
    pose_at(shown_time_, p, q);
    offset_position_ = shown_position_ - p;
    offset_rotation_ = glm::normalize(shown_rotation_ * glm::inverse(q));
    if (glm::length(offset_position_) > leap) {
      offset_position_ = Vec3(0);
      offset_rotation_ = identity_rotation();
    }
  }
  settled_ = false;
}

std::deque<RemoteMotion::Snapshot>::const_iterator RemoteMotion::first_after(double time) const {
  return std::upper_bound(snapshots_.begin(), snapshots_.end(), time,
                          [](double t, const Snapshot& s) { return t < s.time; });
}

void RemoteMotion::pose_at(double time, Vec3& position, Quat& rotation) const {
  auto next = first_after(time);
  if (next == snapshots_.begin()) {
    position = next->position;
    rotation = next->rotation;
    return;
  }
  const Snapshot& a = *(next - 1);
  if (next == snapshots_.end()) {
    // Past the newest pose: carry on at the last speed for a short while, then hold.
    position = a.position;
    rotation = a.rotation;
    if (snapshots_.size() < 2 || at_rest()) return;
    const Snapshot& before = *(next - 2);
    const double gap = a.time - before.time;
    // Nor from a pause, a long gap or a leap: there is no speed to go on at.
    if (before.rested || !(gap > 0) || gap > 3 * interval_ || glm::length(a.position - before.position) > leap / 2)
      return;
    const float f = static_cast<float>(std::min(time - a.time, max_extrapolation) / gap);
    rotation = glm::normalize(glm::slerp(before.rotation, a.rotation, 1.0f + f));
    // Along the last step, turned as the object turns (halfway: the chord of a steady curve), so
    // that a robot going round a bend carries on round it.
    Quat turn = glm::normalize(a.rotation * glm::inverse(before.rotation));
    if (turn.w < 0) turn = -turn;
    const float planar = std::abs(turn.x) + std::abs(turn.y);
    Vec3 step = (a.position - before.position) * f;
    if (glm::length(step) > max_carry) step *= max_carry / glm::length(step);
    position = a.position + (planar < 1e-4f ? nlerp(identity_rotation(), turn, f * 0.5f) * step : step);
    return;
  }
  const Snapshot& b = *next;
  if (!std::isfinite(a.time)) {  // the pose it was made with, held up to the first
    position = a.position;
    rotation = a.rotation;
    return;
  }
  const float t = static_cast<float>(std::clamp((time - a.time) / (b.time - a.time), 0.0, 1.0));
  position = a.position + (b.position - a.position) * t;
  rotation = nlerp(a.rotation, b.rotation, t);
}

float RemoteMotion::speed_at(double time) const {
  auto next = first_after(time);
  if (next == snapshots_.end()) --next;
  if (next == snapshots_.begin() || !std::isfinite((next - 1)->time)) return 0.0f;
  const Snapshot& a = *(next - 1);
  return static_cast<float>(glm::length(next->position - a.position) / (next->time - a.time));
}

bool RemoteMotion::sample(double time, Vec3& position, Quat& rotation) {
  if (settled_) return false;
  pose_at(time, position, rotation);
  if (shown_any_ && time > shown_time_) {
    const double dt = time - shown_time_;
    const float keep = static_cast<float>(std::exp(-dt / glide_time));
    const float length = glm::length(offset_position_);
    const float closed = std::min(length * (1.0f - keep), std::max(speed_at(time), min_glide_speed) * float(dt));
    if (length > 0) offset_position_ *= (length - closed) / length;
    offset_rotation_ = nlerp(identity_rotation(), offset_rotation_, keep);
  }
  const bool resting = at_rest() && time >= snapshots_.back().time;
  if (resting && glm::length(offset_position_) < 1e-4f && near_identity(offset_rotation_)) {
    offset_position_ = Vec3(0);
    offset_rotation_ = identity_rotation();
    settled_ = true;
  }
  position += offset_position_;
  rotation = glm::normalize(offset_rotation_ * rotation);
  shown_any_ = true;
  shown_time_ = time;
  shown_position_ = position;
  shown_rotation_ = rotation;
  while (snapshots_.size() > 2 && snapshots_[1].time < time - kept_behind) snapshots_.pop_front();
  return true;
}

}  // namespace bb::net_detail
