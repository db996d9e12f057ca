#include "platform/net/send_clock.hpp"

#include <algorithm>
#include <cmath>

namespace bb::net_detail {

SendClock::SendClock(double period) : period_(period) {}

std::optional<double> SendClock::due_by(double now, double until) {
  if (!next_) next_ = now;
  if (until < *next_) return std::nullopt;
  const double send = std::max(*next_, now);
  double next = *next_ + period_;
  if (next <= send) next += period_ * (std::floor((send - next) / period_) + 1.0);
  if (room_start_) {
    // How far the next send is to be delayed to land on a period start of the room.
    double delay = std::fmod(*room_start_ - next, period_);
    if (delay < 0) delay += period_;
    if (period_ - delay > tolerance) next += std::min(delay, period_ / 4);
  }
  next_ = next;
  return send;
}

void SendClock::lock(double ping_sent, double room_time) {
  ++readings_;
  const double start = ping_sent - room_time;
  if (room_start_) {
    // A ping that waited on its way (in a busy service, say) reads the room clock late, which
    // puts the period starts early. So a reading that puts them a little earlier than the one
    // held is taken for such a wait and left out: following it would walk the sends round most of
    // a period, out of step all the while. One that puts them later is followed.
    double earlier = std::fmod(*room_start_ - start, period_);
    if (earlier < 0) earlier += period_;
    if (earlier < period_ / 4) return;
  }
  room_start_ = start;
}

}  // namespace bb::net_detail
