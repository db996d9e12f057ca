#include "service/room_service.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "platform/core/log.hpp"

namespace bb::service {

using net::Fault;

namespace {

// Who a session is in the log. A player may say hello with an empty nickname: tell that apart from
// a connection that never said hello.
std::string log_name(const Session& s) {
  if (s.phase == Session::Phase::awaiting_hello) return "(before hello)";
  return s.nickname.empty() ? "(empty nickname)" : s.nickname;
}

// An address key as readable text: an IPv4 address as the transport gives it (network byte
// order) dotted, an IPv6 key (its /64 prefix, see ws_listener.hpp) as that prefix.
std::string dotted(std::uint64_t address) {
  if (address > 0xffffffffu) {
    char text[32];
    std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", unsigned(address >> 48), unsigned(address >> 32 & 0xffff),
                  unsigned(address >> 16 & 0xffff), unsigned(address & 0xffff));
    return text;
  }
  const auto v4 = static_cast<std::uint32_t>(address);
  const auto* b = reinterpret_cast<const unsigned char*>(&v4);
  return str(unsigned(b[0]), ".", unsigned(b[1]), ".", unsigned(b[2]), ".", unsigned(b[3]));
}

}  // namespace

RoomService::RoomService(ServiceConfig config) : config_(std::move(config)) {}
RoomService::~RoomService() = default;

Session* RoomService::open_session(void* peer, std::uint64_t address, Clock::time_point now,
                                   std::optional<Clock::duration> round_trip) {
  const AddressLoad& load = addresses_[address];
  if (load.connections >= config_.max_connections_per_address || load.pending >= config_.max_pending_per_address ||
      sessions_.size() >= config_.max_peers) {
    ++counters_.refused_connections;
    if (load.connections == 0) addresses_.erase(address);
    if (const auto n = refused_log_.note(now))
      log_warn(str("connections refused over an address's caps: ", n, " since the last such line (last from ",
                   dotted(address), ")"));
    return nullptr;
  }
  auto owned = std::make_unique<Session>();
  Session& s = *owned;
  s.peer = peer;
  s.address = address;
  s.opened = now;
  // A client says hello as its handshake completes, so its hello is due here within a round trip.
  // One whose hello was lost (resent only after the transport's timeout) counts as silent too,
  // which costs it its slot only when the table is full and a newcomer needs one.
  if (round_trip) {
    s.silent_from = now + std::max(silent_grace, 2 * *round_trip);
    silent_.emplace(s.silent_from, &s);
  }
  s.reliable_budget = TokenBucket(config_.reliable_rate, config_.reliable_burst, now);
  s.state_budget = TokenBucket(config_.state_rate, config_.state_burst, now);
  s.fault_budget = TokenBucket(config_.fault_refill, config_.fault_budget, now);
  s.room_change_budget = TokenBucket(config_.room_change_rate, config_.room_change_burst, now);
  sessions_.emplace(&s, std::move(owned));
  count_address(address, 1, 1);
  return &s;
}

RoomService::AddressLoad RoomService::load_of(std::uint64_t address) const {
  auto it = addresses_.find(address);
  return it == addresses_.end() ? AddressLoad{} : it->second;
}

Session* RoomService::newest_silent(Clock::time_point now) const {
  auto it = silent_.upper_bound(now);
  return it == silent_.begin() ? nullptr : std::prev(it)->second;
}

void RoomService::evict_silent(Session& s, Clock::time_point now) {
  ++counters_.silent_evicted;
  if (const auto n = evicted_log_.note(now))
    log_warn(str("silent connections closed to make room: ", n, " since the last such line (last from ",
                 dotted(s.address), ")"));
  close_session(s);
}

void RoomService::count_address(std::uint64_t address, int connections, int pending) {
  AddressLoad& load = addresses_[address];
  load.connections += connections;
  load.pending += pending;
  if (load.connections == 0) addresses_.erase(address);
}

void RoomService::close_session(Session& s) {
  // Leaving first takes the pointer to this session out of the room and tells the others.
  if (s.room != nullptr) leave(s, false);
  set_phase(s, Session::Phase::gone);
  auto it = sessions_.find(&s);
  // A session already moved to closed_ is not found, so it is not counted off twice.
  if (it == sessions_.end()) return;
  count_address(s.address, -1, 0);
  // Freed in take_ready(): the session may still be on the ready list of this pass.
  closed_.push_back(std::move(it->second));
  sessions_.erase(it);
}

void RoomService::drop_backlogged(Session& s) {
  // A session that is already on its way out keeps its first cause and is not counted again.
  if (s.phase == Session::Phase::closing || s.phase == Session::Phase::gone) return;
  ++counters_.disconnected_for_backlog;
  log_info(str("player disconnected for falling behind: ", log_name(s)));
  if (s.room != nullptr) leave(s, false);
  // Unlike kick(), this queues no Disconnect event; the cause is only recorded on the session.
  s.close_cause = net::DisconnectCause::bad_messages;
  set_phase(s, Session::Phase::closing);
}

// Multiplies instead of dividing to stay exact: with max_peers 100, 90 sessions are enough (900 >=
// 900) and 89 are not (890).
bool RoomService::table_nearly_full() const {
  // Nine tenths of the peer table in use.
  return sessions_.size() * 10 >= config_.max_peers * 9;
}

// With timeouts of 10 s and 2 s and nothing missed since opening at 0, the deadline is 10, or 2
// while busy. If input was missed at 6 it becomes 16; if missed at 15 it would be 25 but is capped
// at 20.
Clock::time_point RoomService::hello_deadline(const Session& s, bool busy, Clock::time_point input_missed_at) const {
  auto after = [](Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  const Clock::time_point whole = after(s.opened, config_.hello_timeout_s);
  // The short window judges only connections the service has heard everything from since they
  // opened: then a missing hello was never sent.
  if (s.opened > input_missed_at) return busy ? std::min(whole, after(s.opened, config_.busy_hello_timeout_s)) : whole;
  // Its hello may have been lost (a connect burst overflows the socket, again with every round of
  // resends), and the transport resends it only after a second or more. Its window starts again
  // at the last loss, but no connection waits more than twice the whole window.
  return std::min(after(input_missed_at, config_.hello_timeout_s), after(s.opened, 2 * config_.hello_timeout_s));
}

// kick() changes the phase and leaves sessions_ alone, so it can be called while iterating. The
// table's load is judged once, so all sessions in a pass are held to the same window.
void RoomService::expire_silent(Clock::time_point now, Clock::time_point input_missed_at) {
  const bool busy = table_nearly_full();
  for (auto& [ptr, s] : sessions_)
    if (s->phase == Session::Phase::awaiting_hello && now > hello_deadline(*s, busy, input_missed_at))
      kick(*s, net::DisconnectCause::hello_expected);
}

// Uses the same rule as expire_silent(), so a caller can sleep until the time given. Empty when
// nobody owes a hello.
std::optional<Clock::time_point> RoomService::next_hello_deadline(Clock::time_point input_missed_at) const {
  const bool busy = table_nearly_full();
  std::optional<Clock::time_point> next;
  for (const auto& [ptr, s] : sessions_)
    if (s->phase == Session::Phase::awaiting_hello) {
      const auto deadline = hello_deadline(*s, busy, input_missed_at);
      if (!next || deadline < *next) next = deadline;
    }
  return next;
}

void RoomService::shut_down() {
  for (auto& [ptr, s] : sessions_) {
    // Those already closing keep the cause they were given.
    if (s->phase == Session::Phase::closing || s->phase == Session::Phase::gone) continue;
    kick(*s, net::DisconnectCause::server_shutdown);
  }
}

// With a period of 50 ms, 25 ms are added before dividing: a send 24 ms after opening falls in
// round 0, those from 25 to 74 ms in round 1, and one at 75 ms in round 2. The max() keeps a
// period of 0 from dividing by zero.
std::int64_t RoomService::round_at(const Room& room, Clock::time_point t) const {
  const auto period = std::chrono::milliseconds(std::max(1, config_.state_period_ms));
  // Rounds are centred on the period starts, so that a send that arrives a little early counts
  // with the others of its period.
  const auto since_open = std::chrono::duration_cast<std::chrono::microseconds>(t - room.opened) + period / 2;
  return since_open.count() / std::chrono::duration_cast<std::chrono::microseconds>(period).count();
}

std::vector<Session*> RoomService::take_ready(Clock::time_point now, Clock::time_point next_look) {
  now_ = now;
  const auto hold = std::chrono::milliseconds(config_.state_hold_ms);
  std::erase_if(holding_state_, [&](Room* room) {
    if (next_look - *room->state_since < hold) {
      // Waits while a member that sent in the round before has not yet sent in this one.
      const std::int64_t round = round_at(*room, *room->state_since);
      const bool awaited = std::any_of(room->members.begin(), room->members.end(),
                                       [&](const auto& m) { return m.second->state_round == round - 1; });
      if (awaited) return false;
    }
    release_state(*room);
    return true;
  });
  std::vector<Session*> ready;
  ready.swap(ready_);
  std::erase_if(ready, [](Session* s) { return s->phase == Session::Phase::gone; });
  closed_.clear();
  for (Session* s : ready) s->dirty = false;
  return ready;
}

std::optional<Clock::time_point> RoomService::next_release() const {
  std::optional<Clock::time_point> next;
  for (const Room* room : holding_state_)
    if (!next || *room->state_since < *next) next = *room->state_since;
  if (next) *next += std::chrono::milliseconds(config_.state_hold_ms);
  return next;
}

// Ends the room's hold: records how long it lasted, seals the state gathered for each member and
// lists the members that have anything to send.
void RoomService::release_state(Room& room) {
  if (room.state_since) {
    const double held_ms = std::chrono::duration<double, std::milli>(now_ - *room.state_since).count();
    // Finds the first bound that is not below the time held, so a wait equal to a bound counts in
    // that bucket. Past the last bound, the index lands on the extra slot that the metrics report
    // under +Inf.
    std::size_t bucket = 0;
    while (bucket < relay_hold_bucket_ms.size() && held_ms > relay_hold_bucket_ms[bucket]) ++bucket;
    ++counters_.relay_hold[bucket];
    counters_.relay_hold_sum_ms += held_ms;
  }
  // Reliable messages count as well: send_encoded() queued them during the hold without marking
  // the member, so this is where they get moving.
  for (auto& [actor, member] : room.members) {
    if (member->outbox.holds_state()) member->outbox.seal_state();
    if (!member->outbox.state().empty() || !member->outbox.reliable().empty()) mark_dirty(*member);
  }
  // From here on, send_encoded() marks members at once again, and the next state entry starts a
  // new hold.
  room.state_since.reset();
}

// What this process advertises to the fleet. A draining process lists nothing, so others see no
// room here to send players to.
std::vector<FleetRoom> RoomService::open_rooms() const {
  std::vector<FleetRoom> out;
  if (draining_) return out;
  for (const auto& [name, room] : rooms_) {
    if (!room->placeable()) continue;
    out.push_back({name, room->version, static_cast<int>(room->members.size()), int(room->max_players)});
  }
  return out;
}

ServiceStats RoomService::stats() const {
  // The running counters are copied and the three current figures filled in from the live tables.
  ServiceStats out = counters_;
  out.rooms = rooms_.size();
  out.connections = sessions_.size();
  out.players = players_;
  return out;
}

// ---- receiving -------------------------------------------------------------------------------

void RoomService::receive(Session& s, std::uint8_t channel, std::span<const std::uint8_t> packet,
                          Clock::time_point now) {
  // The handlers, drop() and the budgets they use read this time instead of the clock.
  now_ = now;
  if (s.phase == Session::Phase::closing || s.phase == Session::Phase::gone) return;
  if (channel >= net::channel_count) return drop(s, Fault::wrong_channel);
  const std::size_t limit = channel == net::state_channel ? net::max_state_packet : net::max_operation_packet;
  if (packet.size() > limit) return drop(s, Fault::oversized);

  // A packet may carry several operations. A refused one does not cost the rest, but the loop ends
  // once a handler or drop() has begun closing the session.
  while (!packet.empty() && s.phase != Session::Phase::closing) {
    net::Operation op;
    const Fault fault = net::decode_operation(packet, op);
    if (fault != Fault::none) {
      drop(s, fault);
      continue;
    }
    const auto id = net::id_of(op);
    // Each kind of message has its channel. Accepting it on the other would charge it to the wrong
    // budget and measure it against the wrong size limit.
    if (net::channel_of(id) != channel) {
      drop(s, Fault::wrong_channel);
      continue;
    }
    // Two budgets, so a burst of state cannot use up what the reliable operations need.
    TokenBucket& budget = channel == net::state_channel ? s.state_budget : s.reliable_budget;
    if (!budget.take(now)) {
      drop(s, Fault::rate_limited);
      continue;
    }
    // Hello must come first and just once; both breaches count as the same fault. The handlers can
    // therefore rely on a session that has given its version and nickname.
    if (s.phase == Session::Phase::awaiting_hello) {
      if (id != net::MessageId::hello) {
        drop(s, Fault::hello_expected);
        continue;
      }
    } else if (id == net::MessageId::hello) {
      drop(s, Fault::hello_expected);
      continue;
    }
    // Picks the handle() overload by the operation's type; a type without one does not compile.
    std::visit([&](const auto& m) { handle(s, m); }, op);
  }
}

// Counts a refused message and, if `charge` is set, takes from the session's fault budget. When
// that is empty the player is kicked, so after a charged drop a caller must expect the session to
// be closing and out of its room.
void RoomService::drop(Session& s, Fault reason, bool charge) {
  ++counters_.dropped[static_cast<std::size_t>(reason)];
  if (charge && s.phase != Session::Phase::closing && !s.fault_budget.take(now_)) {
    ++counters_.disconnected_for_faults;
    log_info(str("player disconnected for bad messages: ", log_name(s), " last reason ", net::name_of(reason)));
    kick(s, net::DisconnectCause::bad_messages);
  }
}

void RoomService::set_phase(Session& s, Session::Phase phase) {
  if (s.phase == Session::Phase::awaiting_hello && phase != Session::Phase::awaiting_hello) {
    count_address(s.address, 0, -1);
    for (auto [it, end] = silent_.equal_range(s.silent_from); it != end; ++it) {
      if (it->second != &s) continue;
      silent_.erase(it);
      break;
    }
  }
  if (s.phase == Session::Phase::connected) --players_;
  if (phase == Session::Phase::connected) ++players_;
  s.phase = phase;
}

// ---- sending ---------------------------------------------------------------------------------

void RoomService::mark_dirty(Session& s) {
  // The flag keeps a session on the ready list at most once.
  if (s.dirty) return;
  s.dirty = true;
  ready_.push_back(&s);
}

void RoomService::send_encoded(Session& s, std::span<const std::uint8_t> message) {
  s.outbox.add(message);
  // While the room's state is held, what a member is sent waits for it (at most the hold) and
  // rides in the same datagram.
  if (s.room != nullptr && s.room->state_since) return;
  mark_dirty(s);
}

void RoomService::send(Session& s, const net::Event& event) {
  // The buffer is shared by send() and broadcast(), so its contents last only until the next of
  // either.
  scratch_.clear();
  net::encode(event, scratch_);
  send_encoded(s, scratch_);
}

// Encodes once for the whole room. A null `except` reaches everybody. send_encoded() does not
// write to the shared buffer, so it stays intact through the loop.
void RoomService::broadcast(Room& room, const net::Event& event, const Session* except) {
  scratch_.clear();
  net::encode(event, scratch_);
  for (auto& [actor, member] : room.members)
    if (member != except) send_encoded(*member, scratch_);
}

void RoomService::kick(Session& s, net::DisconnectCause cause) {
  // Leaving comes first so that the Disconnect below is not held back with the room's state:
  // without a room, send_encoded() marks the session at once.
  if (s.room != nullptr) leave(s, false);
  send(s, net::Disconnect{cause});
  s.close_cause = cause;
  // Set last. The session remains in sessions_, so the farewell can still go out; close_session()
  // removes it.
  set_phase(s, Session::Phase::closing);
}

// ---- rooms -----------------------------------------------------------------------------------

void RoomService::join(Session& s, Room& room) {
  s.room = &room;
  s.actor = room.take_actor();
  s.last_view_index = 0;
  s.owned_objects = 0;
  if (room.members.empty()) room.master = s.actor;
  room.members.emplace(s.actor, &s);
  log_info(str("player joined: ", s.nickname, " actor ", s.actor, " room ", room.name));

  net::RoomJoined joined{room.name, s.actor, room.master, room.max_players, room.visible, room.open, room.scene, {}};
  for (const auto& [actor, member] : room.members) joined.players.push_back(member->info());
  send(s, joined);
  room.for_each_object([&](const LiveObject& o) {
    net::Instantiated event = o.event;
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now_ - o.created).count();
    event.age_ms = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(age, 0, std::numeric_limits<std::uint32_t>::max()));
    send(s, event);
  });
  broadcast(room, net::PlayerJoined{s.info()}, &s);
}

// Expects the session to be in a room. The room may be destroyed here when its last member goes,
// so callers must not use a reference to it afterwards.
void RoomService::leave(Session& s, bool become_inactive) {
  Room& room = *s.room;
  // Taken out before the broadcasts, so the one leaving receives none of them.
  room.members.erase(s.actor);
  s.room = nullptr;
  // Round numbers count from a room's opening and mean nothing in the next room.
  s.state_round = Session::no_round;
  s.outbox.discard_state();
  if (!s.outbox.reliable().empty()) mark_dirty(s);  // what waited for the room's state
  log_info(str("player left: ", s.nickname, " actor ", s.actor, " room ", room.name));
  // The others see the player's objects go before the player does.
  for (std::int32_t view_id : room.remove_objects_of(s.actor)) broadcast(room, net::Destroyed{view_id}, nullptr);
  broadcast(room, net::PlayerLeft{s.actor, become_inactive}, nullptr);
  if (room.members.empty()) {
    const std::string name = room.name;  // the room owns the key being erased
    log_info(str("room closed: ", name));
    // take_ready() dereferences the rooms on this list, so the room has to come off it before it
    // is destroyed.
    std::erase(holding_state_, &room);
    rooms_.erase(name);
    return;
  }
  if (room.master == s.actor) {
    // Works although the actor has been erased: if 3 was master and 1 and 5 remain, 5 takes over.
    // Somebody does remain, since an empty room returned above.
    room.master = room.next_after(s.actor);
    broadcast(room, net::MasterChanged{room.master}, nullptr);
  }
}

// Looks in the session's own room, which must not be null; the handlers test that first. Null when
// no such actor is there.
Session* RoomService::member(Session& s, std::int32_t actor) const {
  auto it = s.room->members.find(actor);
  return it == s.room->members.end() ? nullptr : it->second;
}

// ---- operations ------------------------------------------------------------------------------

void RoomService::handle(Session& s, const net::Hello& m) {
  // Two versions are in play: the wire protocol has to match the service exactly, while the game
  // version is just stored and later keeps players of different versions in separate rooms.
  if (m.protocol != net::protocol_version) return kick(s, net::DisconnectCause::version_mismatch);
  s.version = m.version;
  s.nickname = m.nickname;
  set_phase(s, Session::Phase::connected);
  send(s, net::Welcome{net::protocol_version, config_.region});
}

void RoomService::handle(Session& s, const net::JoinLobby&) { send(s, net::LobbyJoined{}); }

Room* RoomService::find_random_room(const Session& s) {
  if (draining_) return nullptr;
  // The fullest room with space first, so that rooms fill before new ones open.
  Room* best = nullptr;
  for (auto& [name, room] : rooms_) {
    if (room->version != s.version || !room->placeable()) continue;
    // Being strict, the comparison keeps the room met first when two are equally full.
    if (best == nullptr || room->members.size() > best->members.size()) best = room.get();
  }
  return best;
}

// Joining, creating and leaving draw on one budget, as each can set off messages to a whole room.
// A refusal is charged as a fault, and the caller must then return without answering.
bool RoomService::take_room_change(Session& s) {
  if (s.room_change_budget.take(now_)) return true;
  drop(s, Fault::rate_limited);
  return false;
}

void RoomService::handle(Session& s, const net::JoinRandomRoom&) {
  if (s.room != nullptr) return send(s, net::JoinFailed{net::JoinFailCause::already_in_room});
  if (!take_room_change(s)) return;
  Room* best = find_random_room(s);
  if (auto redirect = place_elsewhere(s, best)) {
    // A redirect the protocol cannot carry would never reach the player, who would wait for good:
    // such a player is placed here instead.
    scratch_.clear();
    if (net::encode(net::Event{*redirect}, scratch_)) {
      ++counters_.redirects;
      log_info(str("redirect: ", s.nickname, " to ", redirect->address,
                   redirect->room.empty() ? std::string(" (new room)") : str(" room ", redirect->room)));
      return send_encoded(s, scratch_);
    }
    ++counters_.redirects_unsendable;
  }
  if (best == nullptr) return send(s, net::JoinFailed{net::JoinFailCause::no_match_found});
  join(s, *best);
}

void RoomService::set_fleet(FleetView view, std::string self_id) {
  fleet_ = std::move(view);
  self_id_ = std::move(self_id);
}

std::optional<net::Redirect> RoomService::place_elsewhere(const Session& s, const Room* best_here) const {
  const std::string protocol = std::to_string(net::protocol_version);
  // Without our own entry the view is stale or the directory is away: place here.
  const auto self = std::find_if(fleet_.processes.begin(), fleet_.processes.end(),
                                 [&](const auto& p) { return p.id == self_id_; });
  if (self == fleet_.processes.end()) return std::nullopt;
  // Another live process of this wire protocol that takes players and has lately answered at
  // its address (see FleetProbe): nobody is sent where nothing listens.
  // A browser player goes only where a browser can connect: a process with a WebSocket address
  // that took a connection lately.
  auto elsewhere = [&](const FleetProcess& p) {
    return p.id != self_id_ && !p.draining && p.protocol == protocol && p.answered &&
           (!s.websocket || (!p.ws_address.empty() && p.ws_answered));
  };
  auto address_for = [&](const FleetProcess& p) { return s.websocket ? p.ws_address : p.address; };
  // The fullest open room with space anywhere, so that rooms fill; a tie keeps the player here.
  int best_players = best_here ? static_cast<int>(best_here->members.size()) : -1;
  const FleetProcess* best_process = nullptr;
  const FleetRoom* best_room = nullptr;
  for (const auto& p : fleet_.processes) {
    if (!elsewhere(p)) continue;
    for (const auto& r : p.open_rooms) {
      if (r.version != s.version || r.players >= r.max_players || r.players <= best_players) continue;
      best_players = r.players;
      best_process = &p;
      best_room = &r;
    }
  }
  if (best_room != nullptr) return net::Redirect{address_for(*best_process), best_room->name};
  if (best_here != nullptr) return std::nullopt;
  // No open room anywhere: the process with the fewest rooms opens one, a tie going to the lowest
  // id. Every process judges this from the directory alone, its own entry included (not its own
  // newer count), so that all give the same answer: players starting together on several
  // processes are all sent to one process and meet there.
  const FleetProcess* least = nullptr;
  auto fewer = [](const FleetProcess& a, const FleetProcess* b) {
    return b == nullptr || a.rooms < b->rooms || (a.rooms == b->rooms && a.id < b->id);
  };
  if (!draining_ && rooms_.size() < config_.max_rooms) least = &*self;
  for (const auto& p : fleet_.processes)
    if (elsewhere(p) && p.rooms < p.max_rooms && fewer(p, least)) least = &p;
  if (least == nullptr || least == &*self) return std::nullopt;
  // Sent there to open a room, the player is taken there even if that process's view of the
  // region differs (it might otherwise send the player back).
  return net::Redirect{address_for(*least), open_here_name(least->id)};
}

std::string RoomService::open_here_name(std::string_view process_id) { return str(process_id, "-new"); }

void RoomService::handle(Session& s, const net::JoinRoom& m) {
  if (s.room != nullptr) return send(s, net::JoinFailed{net::JoinFailCause::already_in_room});
  if (!take_room_change(s)) return;
  auto it = rooms_.find(m.name);
  // Another process of the region sent the player here to open a room: an open room of ours if
  // one opened meanwhile, else a new one, as the player's game would have asked for.
  if (it == rooms_.end() && !self_id_.empty() && m.name == open_here_name(self_id_))
    return open_room(s, net::CreateRoom{"", static_cast<std::uint8_t>(config_.max_room_players), true, true});
  // The room's own process decides: one that filled up meanwhile refuses, whatever the
  // directory said when the player was sent here.
  if (draining_ || it == rooms_.end() || it->second->version != s.version || !it->second->placeable())
    return send(s, net::JoinFailed{net::JoinFailCause::no_match_found});
  join(s, *it->second);
}

void RoomService::handle(Session& s, const net::CreateRoom& m) {
  if (s.room != nullptr) return send(s, net::JoinFailed{net::JoinFailCause::already_in_room});
  if (!take_room_change(s)) return;
  open_room(s, m);
}

void RoomService::open_room(Session& s, const net::CreateRoom& m) {
  // An unnamed open room for anyone is what a player asks for when a random join found nothing.
  // Players who start together all ask at once: whoever asks after the first such room opened
  // joins it, so that they meet instead of each opening a room of their own.
  if (m.name.empty() && m.visible && m.open) {
    if (Room* room = find_random_room(s)) return join(s, *room);
  }
  if (draining_ || rooms_.size() >= config_.max_rooms)
    return send(s, net::JoinFailed{net::JoinFailCause::max_rooms_reached});
  std::string name = m.name;
  if (name.empty()) {
    // In a fleet, names carry the process's id so that they are unique across the region.
    do name = str(self_id_.empty() ? std::string("room") : self_id_, "-", ++room_counter_);
    while (rooms_.contains(name));
  } else if (rooms_.contains(name)) {
    return send(s, net::JoinFailed{net::JoinFailCause::room_name_taken});
  }
  const auto max_players = static_cast<std::uint8_t>(std::min<std::size_t>(m.max_players, config_.max_room_players));
  auto room = std::make_unique<Room>(name, s.version, max_players, m.visible, m.open, now_);
  Room& ref = *room;
  rooms_.emplace(name, std::move(room));
  log_info(str("room opened: ", name, " max ", int(max_players), " version ", s.version));
  join(s, ref);
}

void RoomService::handle(Session& s, const net::LeaveRoom& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  if (!take_room_change(s)) return;
  leave(s, m.become_inactive);
  // Sent after leaving, so it goes out at once and is not held with the room's state.
  send(s, net::LeftRoom{});
}

void RoomService::handle(Session& s, const net::SetNickname& m) {
  // Kept even outside a room, where the next join reports it. Inside one, the others are told but
  // the sender is not.
  s.nickname = m.nickname;
  if (s.room != nullptr) broadcast(*s.room, net::NicknameChanged{s.actor, m.nickname}, &s);
}

void RoomService::handle(Session& s, const net::SetPlayerProperty& m) {
  auto it = std::find_if(s.properties.begin(), s.properties.end(),
                         [&](const net::Property& p) { return p.key == m.property.key; });
  if (it != s.properties.end()) {
    it->value = m.property.value;
  } else {
    // The cap applies to new keys only; a player at the limit can still change the values it has.
    if (s.properties.size() >= net::max_properties_per_player) return drop(s, Fault::property_cap);
    s.properties.push_back(m.property);
  }
  // Goes to the sender as well, unlike a nickname change.
  if (s.room != nullptr) broadcast(*s.room, net::PropertyChanged{s.actor, m.property}, nullptr);
}

void RoomService::handle(Session& s, const net::SetMaster& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  if (s.room->master != s.actor) return drop(s, Fault::not_master);
  // The new master must be another member who is present, or the room would be left with a master
  // who is not there.
  if (m.actor == s.actor || member(s, m.actor) == nullptr) return drop(s, Fault::bad_target);
  s.room->master = m.actor;
  broadcast(*s.room, net::MasterChanged{m.actor}, nullptr);
}

void RoomService::handle(Session& s, const net::CloseConnection& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  if (s.room->master != s.actor) return drop(s, Fault::not_master);
  // Naming oneself counts as a bad target. The sender therefore stays in the room, which keeps it
  // from closing when the target is kicked.
  Session* target = m.actor == s.actor ? nullptr : member(s, m.actor);
  if (target == nullptr) return drop(s, Fault::bad_target);
  log_info(str("player closed by master: ", target->nickname, " actor ", target->actor, " room ", s.room->name));
  kick(*target, net::DisconnectCause::closed_by_master);
}

void RoomService::handle(Session& s, const net::Instantiate& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  if (net::view_id_actor(m.view_id) != s.actor) return drop(s, Fault::view_id_not_yours);
  const std::int32_t index = net::view_id_index(m.view_id);
  if (index <= s.last_view_index) return drop(s, Fault::view_id_reused);
  if (s.owned_objects >= config_.max_objects) return drop(s, Fault::object_cap);
  s.last_view_index = index;
  ++s.owned_objects;
  net::Instantiated event{s.actor, m, 0};
  std::vector<std::uint8_t> encoded;
  net::encode(net::Event{event}, encoded);
  for (auto& [actor, other] : s.room->members)
    if (other != &s) send_encoded(*other, encoded);
  s.room->add_object(std::move(event), now_);
}

void RoomService::handle(Session& s, const net::Destroy& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  const LiveObject* object = s.room->find(m.view_id);
  if (object == nullptr) return drop(s, Fault::unknown_view);
  if (object->owner != s.actor) return drop(s, Fault::not_owner);
  s.room->remove_object(m.view_id);
  // Frees a place under the object cap but does not give the index back.
  --s.owned_objects;
  broadcast(*s.room, net::Destroyed{m.view_id}, &s);
}

void RoomService::handle(Session& s, const net::Rpc& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  // The object has to be live, but its owner need not be the caller: any member may address it.
  if (s.room->find(m.view_id) == nullptr) return drop(s, Fault::unknown_view);
  broadcast(*s.room, net::RpcEvent{s.actor, m}, &s);
}

void RoomService::handle(Session& s, const net::State& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room, false);
  bool relayed = false;
  for (const auto& entry : m.entries) {
    const LiveObject* object = s.room->find(entry.view_id);
    if (object == nullptr) {
      drop(s, Fault::unknown_view, false);
      continue;
    }
    if (object->owner != s.actor) {
      drop(s, Fault::not_owner);
      if (s.phase == Session::Phase::closing) return;
      continue;
    }
    ++counters_.state_entries_in;
    for (auto& [actor, other] : s.room->members) {
      if (other == &s) continue;
      other->outbox.add_state(entry.view_id, entry.bytes, entry.bits());
      ++counters_.state_entries_out;
      relayed = true;
    }
  }
  if (!relayed) return;
  // Held for the room's send period: see take_ready.
  Room& room = *s.room;
  s.state_round = round_at(room, now_);
  if (!room.state_since) {
    room.state_since = now_;
    holding_state_.push_back(&room);
  }
}

void RoomService::handle(Session& s, const net::LoadScene& m) {
  if (s.room == nullptr) return drop(s, Fault::not_in_room);
  if (s.room->master != s.actor) return drop(s, Fault::not_master);
  // Remembered so that those who join later learn the scene from RoomJoined.
  s.room->scene = m.name;
  broadcast(*s.room, net::SceneLoad{m.name}, &s);
}

void RoomService::handle(Session& s, const net::Ping& m) {
  // The clock read now rather than the pass's time: members time their sends on this reading,
  // and a busy pass takes in datagrams for a while after its time was read.
  const Clock::time_point epoch = s.room ? s.room->opened : Clock::time_point{};
  const auto room_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count();
  // The room's age in milliseconds is cut to 32 bits, so it starts again from 0 after about 49.7
  // days. Outside a room it counts from the clock's own epoch.
  send(s, net::Pong{m.client_time_ms, static_cast<std::uint32_t>(room_ms)});
}

}  // namespace bb::service
