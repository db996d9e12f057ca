#pragma once
// Internal: when a game client sends its state, so that the members of a room send in step.
//
// The service holds a room's state until every member has sent (or its hold runs out) and then
// sends each receiver the lot in one datagram; members that send at their own phases cost each
// receiver a datagram per sender instead. So sends follow the room clock the service reports in
// its pongs: a ping sent at local time t that reached the service at room time r says that a
// datagram sent at t - r + k * period reaches it at a period start of the room clock. Sends keep
// to the send rate: the clock only ever delays a send (by at most a quarter period each time),
// never brings one forward, so it falls into step within a few periods.
//
// Used by NetworkClient and by the relay benchmark's load generator.

#include <optional>

namespace bb::net_detail {

class SendClock {
 public:
  // Sends `period` seconds apart.
  explicit SendClock(double period);

  double period() const { return period_; }

  // True when a send is due at `now` (seconds of a steady clock); it then counts as made. The
  // first call is due. A late call (a long frame) does not move the sends after it: they stay
  // on their period starts.
  bool due(double now);

  // A ping sent at `ping_sent` (the steady clock, seconds) reached the service at `room_time`
  // (seconds on the room clock): sends move towards the room's period starts from now on. Once
  // locked, a reading that puts the period starts less than a quarter period earlier than the
  // last one is taken for a ping that waited on its way, and left out.
  void lock(double ping_sent, double room_time);
  // Sends run at their own phase again (the client left its room).
  void unlock() { room_start_.reset(); }
  bool locked() const { return room_start_.has_value(); }

  // A send this little after a period start counts as in step (the room clock is read in whole
  // milliseconds at both ends).
  static constexpr double tolerance = 0.002;

 private:
  double period_;
  std::optional<double> next_;        // the next send
  std::optional<double> room_start_;  // a local time whose sends reach the service at a period start
};

}  // namespace bb::net_detail
