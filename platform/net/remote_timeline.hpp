#pragma once
// Internal: the clock of one owner as this device plays it back. Updates carry the owner's clock
// (8-bit stamps, see state_payload.hpp); this unwraps them and relates them to when they arrive
// here, so that remote objects move as their owner moved them, not as the network delivered:
// they are shown a delay behind the owner that covers about one send period and the jitter
// measured lately (small on a quiet link, larger on a bad one; lost updates do not add to it). The
// playback clock runs at this device's rate and is eased towards that delay by at most a tenth
// faster or slower, so it never steps.

#include <cstdint>
#include <deque>
#include <optional>

namespace bb::net_detail {

class RemoteTimeline {
 public:
  // `period`: the owners' send period in seconds (the expected gap between updates).
  explicit RemoteTimeline(double period) : period_(period) {}

  // An update stamped `stamp` (8 bits) arrived at `arrival` (this device's steady clock,
  // seconds): the owner's clock for it, in stamp steps. Stamps of one owner arrive in order; one
  // not newer than the last comes back not newer.
  std::int64_t unwrap(std::uint8_t stamp, double arrival);

  // The owner's time (seconds of its clock) to show at `now` (this device's steady clock);
  // nothing before the first update.
  std::optional<double> playback(double now);

  // The delay behind the owner's clock that playback aims at, beyond the fastest arrival lately
  // (seconds).
  double target_delay() const { return target_; }

 private:
  struct Arrival {
    double at;       // here
    double latency;  // arrival minus the owner's clock: a constant offset plus the delay
  };
  void retarget();

  double period_;
  std::optional<std::int64_t> last_stamp_;
  double last_arrival_ = 0;
  std::deque<Arrival> arrivals_;  // the last few seconds
  double fastest_ = 0;            // the smallest latency among them
  double target_ = 0;
  std::optional<double> shown_;  // the owner time played at shown_at_
  double shown_at_ = 0;
};

}  // namespace bb::net_detail
