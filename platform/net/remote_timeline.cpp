#include "platform/net/remote_timeline.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/net/state_payload.hpp"

namespace bb::net_detail {
namespace {

constexpr double remembered = 10.0;       // seconds of arrivals the delay is measured over
constexpr double jitter_quantile = 0.98;  // of the arrivals that the delay covers
// Less than a period and the jitter: running a little past the newest update is carried on
// along it (RemoteMotion) at no visible cost, and keeps the delay short on a quiet link.
constexpr double allowance = 0.015;
constexpr double max_warp = 0.1;      // the playback runs at most this much faster or slower
constexpr double ease_time = 0.3;     // seconds in which it closes most of a gap
constexpr double snap_beyond = 0.25;  // a gap this large is closed at once (a new link)

}  // namespace

std::int64_t RemoteTimeline::unwrap(std::uint8_t stamp, double arrival) {
  std::int64_t t = stamp;
  if (last_stamp_) {
    // The true gap is this modulo 256 steps; the time between arrivals tells how many wraps.
    const std::int64_t step = (std::int64_t(stamp) - (*last_stamp_ & 255) + 256) % 256;
    const double elapsed = (arrival - last_arrival_) / stamp_seconds;
    t = *last_stamp_ + step + 256 * std::llround((elapsed - double(step)) / 256.0);
    if (t <= *last_stamp_) return t;
  }
  last_stamp_ = t;
  last_arrival_ = arrival;
  arrivals_.push_back({arrival, arrival - double(t) * stamp_seconds});
  while (arrivals_.front().at < arrival - remembered) arrivals_.pop_front();
  retarget();
  return t;
}

void RemoteTimeline::retarget() {
  fastest_ = arrivals_.front().latency;
  for (const Arrival& a : arrivals_) fastest_ = std::min(fastest_, a.latency);
  std::vector<double> late;
  late.reserve(arrivals_.size());
  for (const Arrival& a : arrivals_) late.push_back(a.latency - fastest_);
  const auto k = static_cast<std::ptrdiff_t>(jitter_quantile * double(late.size() - 1) + 0.5);
  std::nth_element(late.begin(), late.begin() + k, late.end());
  // About one period: the next update must be here before the one shown runs out.
  target_ = period_ + late[std::size_t(k)] - allowance;
}

std::optional<double> RemoteTimeline::playback(double now) {
  if (!last_stamp_) return std::nullopt;
  const double target = now - fastest_ - target_;
  if (!shown_ || std::abs(target - (*shown_ + (now - shown_at_))) > snap_beyond) {
    shown_ = target;
  } else if (now > shown_at_) {
    const double dt = now - shown_at_;
    const double free = *shown_ + dt;
    shown_ = free + std::clamp((target - free) * std::min(1.0, dt / ease_time), -max_warp * dt, max_warp * dt);
  }
  shown_at_ = now;
  return shown_;
}

}  // namespace bb::net_detail
