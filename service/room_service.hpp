#pragma once
// The relay's rules, free of the transport: sessions, rooms, matchmaking, the master role,
// ownership, caps and rates. The Server feeds it received packets and sends what it queues.
// Single-threaded: all calls come from the service thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/protocol/codec.hpp"
#include "service/config.hpp"
#include "service/fleet/fleet_view.hpp"
#include "service/log_limiter.hpp"
#include "service/room.hpp"
#include "service/session.hpp"
#include "service/stats.hpp"

namespace bb::service {

class RoomService {
 public:
  explicit RoomService(ServiceConfig config);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // A new connection from `address` (an IPv4 address as ENet gives it, or an address_key of
  // ws_listener.hpp), or nullptr when that address already holds as many connections (or
  // connections waiting for their hello) as it may, or max_peers connections are open over all
  // transports: the transport then refuses it with ServerFull. `round_trip` is what the
  // transport measured in its handshake; only a session opened with it may be offered by
  // newest_silent (the ENet peer table's slots; a WebSocket connection holds none of them).
  Session* open_session(void* peer, std::uint64_t address, Clock::time_point now,
                        std::optional<Clock::duration> round_trip = std::nullopt);
  // The connection is gone (dropped, timed out or closed): the player leaves its room.
  void close_session(Session& session);
  // One packet from a client on `channel`.
  void receive(Session& session, std::uint8_t channel, std::span<const std::uint8_t> packet, Clock::time_point now);
  // Closes connections that have not said hello within the configured time (HelloExpected), so
  // silent connections cannot hold the peer table; sooner (busy_hello_timeout_s) while the table
  // is nearly full, but only for connections opened after `input_missed_at`: the last time the
  // transport may have lost or not yet read what arrived (see Server). A connection opened before
  // then may have had its hello lost on the way in, and keeps the whole window for the resend.
  void expire_silent(Clock::time_point now, Clock::time_point input_missed_at);
  // When expire_silent may next close a connection, if any is waiting for its hello.
  std::optional<Clock::time_point> next_hello_deadline(Clock::time_point input_missed_at) const;
  // Queues Disconnect(ServerShutdown) for everyone and marks them closing.
  void shut_down();

  // The connection that turned silent most recently: still without its hello past its round
  // trip (twice the transport's measure, at least silent_grace). What a full table drops to make
  // room for a newcomer; nullptr when nobody is silent that long.
  Session* newest_silent(Clock::time_point now) const;
  static constexpr Clock::duration silent_grace = std::chrono::milliseconds(250);
  // Closes a silent connection to make room (counted and logged); the transport forgets it
  // without a goodbye, so the session is gone on return.
  void evict_silent(Session& session, Clock::time_point now);

  struct AddressLoad {
    std::size_t connections = 0;
    std::size_t pending = 0;  // of which awaiting hello
  };
  AddressLoad load_of(std::uint64_t address) const;

  // Sessions with something to send now: what was queued since the last call, and the state of
  // rooms whose awaited members have all sent (see ServiceConfig::state_hold_ms) or whose hold
  // runs out by `next_look`, when the transport will next call (at or after `now`): state is held
  // no longer than state_hold_ms. Sessions
  // closed since the last call are freed now, so pointers from earlier calls are invalid.
  std::vector<Session*> take_ready(Clock::time_point now, Clock::time_point next_look);
  std::vector<Session*> take_ready(Clock::time_point now) { return take_ready(now, now); }
  // When the hold of the state held longest runs out; nothing when none is held.
  std::optional<Clock::time_point> next_release() const;

  // Disconnects a receiver that the transport holds too much for (see max_queued_bytes). Its
  // room hears it leave; the transport releases what it held.
  void drop_backlogged(Session& session);

  ServiceStats stats() const;
  std::size_t session_count() const { return sessions_.size(); }
  // Nothing queued and no state held: nothing becomes ready until something arrives.
  bool idle() const { return ready_.empty() && holding_state_.empty(); }

  // Draining: no room is opened and nobody is placed here any more; rooms in play go on.
  void set_draining(bool draining) { draining_ = draining; }
  // The open, visible rooms with space, for the region's directory.
  std::vector<FleetRoom> open_rooms() const;
  // The region as the directory last saw it, and which of its processes this is. With a view,
  // a random join may be answered by a Redirect to a fuller room (or a less loaded process)
  // elsewhere; an empty view places everyone here.
  void set_fleet(FleetView view, std::string self_id);

 private:
  // The round of the room's clock that `t` falls in (see ServiceConfig::state_hold_ms).
  std::int64_t round_at(const Room& room, Clock::time_point t) const;
  void handle(Session& s, const net::Hello& m);
  void handle(Session& s, const net::JoinLobby& m);
  void handle(Session& s, const net::JoinRandomRoom& m);
  void handle(Session& s, const net::CreateRoom& m);
  void handle(Session& s, const net::LeaveRoom& m);
  void handle(Session& s, const net::SetNickname& m);
  void handle(Session& s, const net::SetPlayerProperty& m);
  void handle(Session& s, const net::SetMaster& m);
  void handle(Session& s, const net::CloseConnection& m);
  void handle(Session& s, const net::Instantiate& m);
  void handle(Session& s, const net::Destroy& m);
  void handle(Session& s, const net::Rpc& m);
  void handle(Session& s, const net::State& m);
  void handle(Session& s, const net::LoadScene& m);
  void handle(Session& s, const net::Ping& m);
  void handle(Session& s, const net::JoinRoom& m);
  // Where the fleet would place a random joiner better than this process can: a Redirect.
  std::optional<net::Redirect> place_elsewhere(const Session& s, const Room* best_here) const;
  // The room name that, in a Redirect to process `process_id`, means "open a room there": that
  // process's join_room takes it as a create of an unnamed open room (see open_room).
  static std::string open_here_name(std::string_view process_id);
  // A create once the room change is paid for: an unnamed open room joins the fullest open room
  // here when there is one.
  void open_room(Session& s, const net::CreateRoom& m);

  // Counts a dropped message; a player whose fault budget runs out is disconnected. Drops that
  // an honest client can cause by timing alone (state for an object just destroyed) are counted
  // but not charged.
  void drop(Session& s, net::Fault reason, bool charge = true);
  void send(Session& s, const net::Event& event);
  void send_encoded(Session& s, std::span<const std::uint8_t> message);
  void broadcast(Room& room, const net::Event& event, const Session* except);
  void mark_dirty(Session& s);
  void release_state(Room& room);
  void set_phase(Session& s, Session::Phase phase);
  void join(Session& s, Room& room);
  void leave(Session& s, bool become_inactive);
  void kick(Session& s, net::DisconnectCause cause);
  Session* member(Session& s, std::int32_t actor) const;
  // The fullest open, visible room of the session's version with space, or nullptr.
  Room* find_random_room(const Session& s);
  // Spends one of the session's room changes; false (counted and charged) when none is left.
  bool take_room_change(Session& s);
  void count_address(std::uint64_t address, int connections, int pending);
  // When a connection still waiting for its hello is closed (see expire_silent).
  Clock::time_point hello_deadline(const Session& s, bool busy, Clock::time_point input_missed_at) const;
  bool table_nearly_full() const;

  ServiceConfig config_;
  std::unordered_map<Session*, std::unique_ptr<Session>> sessions_;
  std::vector<std::unique_ptr<Session>> closed_;
  std::vector<Session*> ready_;
  std::vector<Room*> holding_state_;  // rooms with state held for their members
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
  std::uint64_t room_counter_ = 0;
  Clock::time_point now_{};
  ServiceStats counters_;
  std::size_t players_ = 0;  // sessions in Phase::connected
  std::unordered_map<std::uint64_t, AddressLoad> addresses_;
  // Sessions awaiting hello, by when they count as silent (Session::silent_from).
  std::multimap<Clock::time_point, Session*> silent_;
  LogLimiter refused_log_, evicted_log_;
  std::vector<std::uint8_t> scratch_;
  bool draining_ = false;
  FleetView fleet_;
  std::string self_id_;
};

}  // namespace bb::service
