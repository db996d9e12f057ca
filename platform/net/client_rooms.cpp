// Rooms and the players in them: joining, creating and leaving rooms, the local player's
// nickname and properties, the master role, and what the service says about all of them.

#include "platform/core/log.hpp"
#include "platform/net/client_impl.hpp"
#include "platform/net/network_callbacks.hpp"

namespace bb {

using net_detail::steady_ms;

namespace {

JoinFailure from_wire(net::JoinFailCause c) {
  switch (c) {
    case net::JoinFailCause::no_match_found: return JoinFailure::no_match_found;
    case net::JoinFailCause::room_name_taken: return JoinFailure::room_name_taken;
    case net::JoinFailCause::max_rooms_reached: return JoinFailure::max_rooms_reached;
    case net::JoinFailCause::already_in_room: return JoinFailure::already_in_room;
  }
  // Reached only by a value outside the four causes, which is then reported as no match.
  return JoinFailure::no_match_found;
}

// If a key comes twice in the list, the later value wins.
net_detail::Player from_wire(const net::PlayerInfo& p) {
  net_detail::Player player{p.actor, p.nickname, {}};
  for (const auto& prop : p.properties) player.properties[prop.key] = prop.value;
  return player;
}

}  // namespace

// Makes a snapshot: the master and local flags are worked out against the room at the time of the
// call and do not follow later changes. Without a room both are false.
NetworkPlayer NetworkClient::Impl::to_public(const Player& p) const {
  NetworkPlayer out;
  out.actor = p.actor;
  out.nickname = p.nickname;
  out.properties = p.properties;
  out.is_master = room && room->master == p.actor;
  out.is_local = room && room->local_actor == p.actor;
  return out;
}

void NetworkClient::Impl::clear_room() {
  // The ids are copied out first, so that nothing destroy_local does to the map can upset the
  // loop. The room is reset only after the objects are gone, so it is still there while they are
  // destroyed.
  std::vector<std::int32_t> ids;
  for (auto& [id, record] : views) ids.push_back(id);
  for (std::int32_t id : ids) destroy_local(id);
  views.clear();
  timelines.clear();
  early_state.clear();
  room.reset();
  send_clock.unlock();
}

void NetworkClient::Impl::on(const net::JoinFailed& m) {
  // The retry stays in joining_room and the game hears nothing of it. When the redirect handler
  // gives up it calls this with moves at 3, which is not below max_moves, so that failure goes on
  // to the game.
  if (joining_by_name && state == ConnectionState::joining_room && moves < max_moves) {
    // The room filled up between the directory's word and our arrival: look again from here.
    log_info("network: the room was full on arrival; looking again");
    // Cleared before asking again, so that a plain failure of the new random join is reported
    // instead of being retried.
    joining_by_name = false;
    queue(net::JoinRandomRoom{});
    return;
  }
  joining_by_name = false;
  // Back in the lobby before the callback is told, since create_room and join_random_room refuse
  // any other state: a game can open a room from within on_join_random_failed.
  if (state == ConnectionState::joining_room) state = ConnectionState::joined_lobby;
  const JoinFailure failure = from_wire(m.cause);
  if (pending_join == JoinKind::create)
    notify([&](NetworkCallbacks& cb) { cb.on_create_room_failed(failure); });
  else
    notify([&](NetworkCallbacks& cb) { cb.on_join_random_failed(failure); });
}

void NetworkClient::Impl::on(const net::RoomJoined& m) {
  joining_by_name = false;
  // Built afresh rather than updated, so next_view_index starts at 1 again and no player of an
  // earlier room stays listed.
  Room r;
  r.info = RoomInfo{m.room_name, m.max_players, m.visible, m.open, m.players.size()};
  r.local_actor = m.actor;
  r.master = m.master_actor;
  for (const auto& p : m.players) r.players[p.actor] = from_wire(p);
  room = std::move(r);
  state = ConnectionState::joined;
  // A ping straight away: its pong puts the state sends in step with the room's.
  send_clock.unlock();
  room_joined_ms = steady_ms();
  ping_sent_once = false;
  notify([](NetworkCallbacks& cb) { cb.on_joined_room(); });
  // The room is tested again because the callback ran in between. Following the scene comes last,
  // so the game hears of the room before the load it causes.
  if (room && !m.scene.empty()) follow_scene(m.scene);
}

void NetworkClient::Impl::on(const net::LeftRoom&) {
  clear_room();
  // Leaving from joined is accepted too, for a departure this device did not ask for with
  // leave_room. Any other state is kept.
  if (state == ConnectionState::leaving_room || state == ConnectionState::joined) state = ConnectionState::joined_lobby;
  notify([](NetworkCallbacks& cb) { cb.on_left_room(); });
}

void NetworkClient::Impl::on(const net::PlayerJoined& m) {
  if (!room) return;
  const Player player = from_wire(m.player);
  room->players[player.actor] = player;
  // Taken from the map's size rather than counted up, so a repeated message for the same actor
  // does not count the player twice.
  room->info.player_count = room->players.size();
  // The newcomer got every object at its creation pose: bring it up to date.
  for (auto& [id, record] : views)
    if (record.sender) record.sender->send_full(net_detail::fulls_after_join);
  const NetworkPlayer pub = to_public(player);
  notify([&](NetworkCallbacks& cb) { cb.on_player_entered(pub); });
}

void NetworkClient::Impl::on(const net::PlayerLeft& m) {
  if (!room) return;
  auto it = room->players.find(m.actor);
  if (it == room->players.end()) return;
  destroy_objects_of(m.actor);
  // Copied before the erase, which ends the iterator. By the time the callback runs, players() no
  // longer lists the one who left, so this copy is all it has of them.
  const NetworkPlayer pub = to_public(it->second);
  room->players.erase(it);
  room->info.player_count = room->players.size();
  notify([&](NetworkCallbacks& cb) { cb.on_player_left(pub); });
}

void NetworkClient::Impl::on(const net::MasterChanged& m) {
  if (!room) return;
  // Set before the lookup, so the role is recorded even for an actor not listed here; only the
  // callback is skipped then. It also makes is_master true in the copy handed out.
  room->master = m.actor;
  auto it = room->players.find(m.actor);
  if (it == room->players.end()) return;
  const NetworkPlayer pub = to_public(it->second);
  notify([&](NetworkCallbacks& cb) { cb.on_master_switched(pub); });
}

// Changes the room's list only. The local player's own `properties` map is left as set_property
// wrote it.
void NetworkClient::Impl::on(const net::PropertyChanged& m) {
  if (!room) return;
  auto it = room->players.find(m.actor);
  if (it == room->players.end()) return;
  it->second.properties[m.property.key] = m.property.value;
  const NetworkPlayer pub = to_public(it->second);
  notify([&](NetworkCallbacks& cb) { cb.on_player_property_changed(pub); });
}

// No callback is made for this; the game sees the new name when it next asks for the player.
void NetworkClient::Impl::on(const net::NicknameChanged& m) {
  if (!room) return;
  if (auto it = room->players.find(m.actor); it != room->players.end()) it->second.nickname = m.nickname;
}

// ---- NetworkClient ----

bool NetworkClient::join_random_room() {
  // True means the request was queued, not that a room was found; that comes through the
  // callbacks. The state changes at once, so a second call before the answer is refused.
  Impl& m = *impl_;
  if (m.state != ConnectionState::joined_lobby) {
    log_warn(str("network: join random room refused in state ", state_name()));
    return false;
  }
  m.pending_join = Impl::JoinKind::random;
  m.state = ConnectionState::joining_room;
  // Each random join starts with the full number of redirects.
  m.moves = 0;
  m.queue(net::JoinRandomRoom{});
  return true;
}

bool NetworkClient::create_room(const RoomOptions& options) {
  Impl& m = *impl_;
  if (m.state != ConnectionState::joined_lobby) {
    log_warn(str("network: create room refused in state ", state_name()));
    return false;
  }
  // An empty name passes this check; only its length in bytes is limited.
  if (options.max_players < 1 || options.max_players > net::max_room_players ||
      options.name.size() > net::max_room_name_length) {
    log_error("network: create room refused, bad room options");
    return false;
  }
  m.pending_join = Impl::JoinKind::create;
  m.state = ConnectionState::joining_room;
  m.queue(net::CreateRoom{options.name, options.max_players, options.visible, options.open});
  return true;
}

// The room and its objects stay until the service confirms with LeftRoom, so room() and players()
// still answer in the meantime.
bool NetworkClient::leave_room(bool become_inactive) {
  Impl& m = *impl_;
  if (m.state != ConnectionState::joined) return false;
  m.state = ConnectionState::leaving_room;
  m.queue(net::LeaveRoom{become_inactive});
  return true;
}

std::optional<RoomInfo> NetworkClient::room() const {
  if (!impl_->room) return std::nullopt;
  return impl_->room->info;
}

void NetworkClient::set_nickname(std::string nickname) {
  Impl& m = *impl_;
  // The limit counts bytes, not characters.
  if (nickname.size() > net::max_nickname_length) nickname.resize(net::max_nickname_length);
  m.nickname = std::move(nickname);
  if (m.room)
    if (auto it = m.room->players.find(m.room->local_actor); it != m.room->players.end())
      it->second.nickname = m.nickname;
  // Before the welcome the name is only stored. The local player's entry above is changed straight
  // away, so players() shows the name without waiting for the service.
  if (m.welcomed) m.queue(net::SetNickname{m.nickname});
}

const std::string& NetworkClient::nickname() const { return impl_->nickname; }

void NetworkClient::set_property(std::string key, std::int32_t value) {
  Impl& m = *impl_;
  // The count limits new keys only: with 16 held, changing one of them still works and a
  // seventeenth is refused.
  if (key.empty() || key.size() > net::max_property_key_length ||
      (!m.properties.contains(key) && m.properties.size() >= net::max_properties_per_player)) {
    log_error(str("network: property '", key, "' refused (1 to 32 bytes, at most 16 keys)"));
    return;
  }
  // The service already holds an unchanged value (it is sent again on every welcome): the score
  // published every second costs nothing while it stands still.
  const auto known = m.properties.find(key);
  // Must be worked out before the assignment below: `known` points at the same entry, so
  // afterwards an existing key would compare equal whatever it held. A score going from 5 to 5 is
  // not sent, from 5 to 6 it is.
  const bool unchanged = known != m.properties.end() && known->second == value;
  m.properties[key] = value;
  if (m.room)
    if (auto it = m.room->players.find(m.room->local_actor); it != m.room->players.end())
      it->second.properties[key] = value;
  // The key is moved from here, so this has to stay its last use.
  if (m.welcomed && !unchanged) m.queue(net::SetPlayerProperty{{std::move(key), value}});
}

// Listed in ascending actor order, the order of the map; empty outside a room.
std::vector<NetworkPlayer> NetworkClient::players() const {
  std::vector<NetworkPlayer> out;
  if (impl_->room)
    for (auto& [actor, p] : impl_->room->players) out.push_back(impl_->to_public(p));
  return out;
}

std::optional<NetworkPlayer> NetworkClient::local_player() const {
  if (!impl_->room) return std::nullopt;
  return player(impl_->room->local_actor);
}

std::optional<NetworkPlayer> NetworkClient::player(std::int32_t actor) const {
  if (!impl_->room) return std::nullopt;
  auto it = impl_->room->players.find(actor);
  if (it == impl_->room->players.end()) return std::nullopt;
  return impl_->to_public(it->second);
}

// Goes round the room in actor order, and the given actor need not be in it. With players 1, 3 and
// 4, the next after 3 is 4, after 4 it wraps to 1, and after 2 it is 3.
std::optional<NetworkPlayer> NetworkClient::next_player(std::int32_t actor) const {
  if (!impl_->room) return std::nullopt;
  const auto& players = impl_->room->players;
  auto it = players.upper_bound(actor);
  if (it == players.end()) it = players.begin();
  // Wrapping round to the same actor means nobody else is there, so there is no next player.
  if (it == players.end() || it->first == actor) return std::nullopt;
  return impl_->to_public(it->second);
}

bool NetworkClient::is_master() const { return impl_->room && impl_->room->master == impl_->room->local_actor; }

bool NetworkClient::set_master(std::int32_t actor) {
  Impl& m = *impl_;
  // is_master() is true only with a room, so it must be tested before m.room is read.
  if (!in_room() || !is_master() || actor == m.room->local_actor || !m.room->players.contains(actor)) return false;
  // The role does not change here: is_master() stays true until MasterChanged arrives.
  m.queue(net::SetMaster{actor});
  return true;
}

// Only asks the service; the player stays listed until PlayerLeft arrives. The master cannot name
// itself.
bool NetworkClient::close_connection(std::int32_t actor) {
  Impl& m = *impl_;
  if (!in_room() || !is_master() || actor == m.room->local_actor || !m.room->players.contains(actor)) return false;
  m.queue(net::CloseConnection{actor});
  return true;
}

}  // namespace bb
