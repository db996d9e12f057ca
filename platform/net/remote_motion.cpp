#include "platform/net/remote_motion.hpp"

#include <algorithm>

namespace bb::net_detail {

void RemoteMotion::add(double time, Vec3 position, Quat rotation) {
  // After a pause the previous pose is old: hold it until one interval before the new one, so
  // the object moves over one interval instead of sliding over the whole pause.
  if (snapshots_.empty() || snapshots_.back().time < time - 2.0 * interval_)
    snapshots_.push_back({time - interval_, latest_.position, latest_.rotation});
  latest_ = {time, position, rotation};
  snapshots_.push_back(latest_);
  while (snapshots_.size() > 32) snapshots_.pop_front();
  settled_ = false;
}

bool RemoteMotion::sample(double render_time, Vec3& position, Quat& rotation) {
  if (settled_) return false;
  while (snapshots_.size() >= 2 && snapshots_[1].time <= render_time) snapshots_.pop_front();
  const Snapshot& a = snapshots_.front();
  if (snapshots_.size() == 1 || render_time <= a.time) {
    position = a.position;
    rotation = a.rotation;
    if (snapshots_.size() == 1 && render_time >= a.time) settled_ = true;
    return true;
  }
  const Snapshot& b = snapshots_[1];
  const float t = static_cast<float>(std::clamp((render_time - a.time) / (b.time - a.time), 0.0, 1.0));
  position = a.position + (b.position - a.position) * t;
  rotation = nlerp(a.rotation, b.rotation, t);
  return true;
}

}  // namespace bb::net_detail
