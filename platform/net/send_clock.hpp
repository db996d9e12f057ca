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
// A game client asks once a frame, for the send times that fall before its next frame; the send
// then goes out at its own time from the transport's sender thread (see EnetLink::send_at), not
// at the end of a frame that may be most of a frame later.
//
// Used by NetworkClient and by the relay benchmark's load generator.

#include <optional>

namespace bb::net_detail {

class SendClock {
 public:
  // Sends `period` seconds apart.
  explicit SendClock(double period);

  double period() const { return period_; }

  // The next send when it falls before `until`, asked at `now` (seconds of a steady clock,
  // until >= now); it then counts as made. Its time is never before `now`: a send that is overdue
  // (a long frame) goes at once, and does not move the sends after it, which stay on their
  // period starts. The first call is due at `now`.
  std::optional<double> due_by(double now, double until);
  // Whether a send is due at `now`: due_by(now, now).
  bool due(double now) { return due_by(now, now).has_value(); }

  // A ping sent at `ping_sent` (the steady clock, seconds) reached the service at `room_time`
  // (seconds on the room clock): sends move towards the room's period starts from now on. Once
  // locked, a reading that puts the period starts less than a quarter period earlier than the
  // last one is taken for a ping that waited on its way, and left out.
  void lock(double ping_sent, double room_time);
  // Sends run at their own phase again (the client left its room).
  void unlock() {
    room_start_.reset();
    readings_ = 0;
  }
  bool locked() const { return room_start_.has_value(); }
  // True until a few readings of the room clock came in since the last unlock. The first pong in
  // a busy service can read the clock late by most of a period, and only a later reading mends
  // that; so a client pings with every send until then, not once a second, and falls into step
  // within a few periods of joining.
  bool settling() const { return readings_ < settling_readings; }
  static constexpr int settling_readings = 4;

  // A send this little after a period start counts as in step (the room clock is read in whole
  // milliseconds at both ends).
  static constexpr double tolerance = 0.002;

 private:
  double period_;
  std::optional<double> next_;        // the next send
  std::optional<double> room_start_;  // a local time whose sends reach the service at a period start
  int readings_ = 0;
};

}  // namespace bb::net_detail
