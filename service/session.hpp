#pragma once
// One client connection as the service sees it (internal to the service). Holds what the player
// told us, where it is, its budgets, and what is queued to go out to it this pass.

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol/codec.hpp"

namespace bb::service {

class Room;
using Clock = std::chrono::steady_clock;

// A refilling allowance: `burst` at most, `rate` per second.
class TokenBucket {
 public:
  TokenBucket() = default;
  TokenBucket(double rate, double burst, Clock::time_point now)
      : tokens_(burst), rate_(rate), burst_(burst), last_(now) {}
  bool take(Clock::time_point now);

 private:
  double tokens_ = 0, rate_ = 0, burst_ = 0;
  Clock::time_point last_{};
};

// Messages queued for one receiver. Reliable messages are packed into packets of up to
// reliable_packet_target bytes; state entries are merged into StateEvent packets near
// net::merged_packet_target bytes, and the last one is held until the room's state is released
// (RoomService), so a receiver gets one datagram of state per send period.
class Outbox {
 public:
  static constexpr std::size_t reliable_packet_target = 16 * 1024;

  void add(std::span<const std::uint8_t> encoded_message);
  void add_state(std::int32_t view_id, std::span<const std::uint8_t> bytes, std::size_t bits);
  bool holds_state() const { return !pending_state_.empty(); }
  // Finishes the pending state packet: state() then holds it too.
  void seal_state();
  // Forgets the state not yet sent (the receiver left the room it came from).
  void discard_state();
  // The packets ready to go out.
  std::vector<std::vector<std::uint8_t>>& reliable() { return reliable_; }
  std::vector<std::vector<std::uint8_t>>& state() { return state_; }
  // The ready packets have gone out; held state stays.
  void clear_sent();

 private:
  std::vector<std::vector<std::uint8_t>> reliable_;
  std::vector<std::vector<std::uint8_t>> state_;
  net::StateEventWriter pending_state_;
};

struct Session {
  enum class Phase { awaiting_hello, connected, closing, gone };

  void* peer = nullptr;       // the transport's handle
  std::uint64_t address = 0;  // the peer's address key (IPv4 as ENet gives it; see ws_listener.hpp)
  bool websocket = false;     // a browser player: redirected only to a process's WebSocket address
  Clock::time_point opened{};
  Clock::time_point silent_from{};  // without a hello by then, past its round trip (RoomService)
  Phase phase = Phase::awaiting_hello;
  std::string version;
  std::string nickname;
  std::vector<net::Property> properties;

  Room* room = nullptr;
  std::int32_t actor = 0;
  std::int32_t last_view_index = 0;  // highest n of actor*view_ids_per_actor+n used in this room
  std::size_t owned_objects = 0;
  // The round of its room's clock in which it last sent state (see ServiceConfig::state_hold_ms).
  std::int64_t state_round = no_round;
  static constexpr std::int64_t no_round = std::numeric_limits<std::int64_t>::min() / 2;

  TokenBucket reliable_budget;
  TokenBucket state_budget;
  TokenBucket fault_budget;
  TokenBucket room_change_budget;  // joins, creations and leaves

  Outbox outbox;
  bool dirty = false;                   // on the service's list of sessions with something to send
  Clock::time_point last_state_ping{};  // the transport's last ping sent along with state (Server)
  std::optional<net::DisconnectCause> close_cause;

  net::PlayerInfo info() const { return {actor, nickname, properties}; }
};

}  // namespace bb::service
