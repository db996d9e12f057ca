/*
 * Tells the player how the connection stands and keeps trying when it fails. Each frame update
 * times the running attempt and gives up on one that takes too long; the failure handler then
 * notes the cause, sets the time of the next try, and update reloads the lobby when it comes,
 * where Connect_Lobby connects afresh. What must outlive that reload, the cause and the count of
 * failures, is kept in connection_notes, not in this component. The text shown is made anew from
 * the client's state, the notes and the retry time.
 */
#include "lobby/lobby_status.hpp"

#include <chrono>
#include <cmath>

#include "design/scene_names.hpp"
#include "design/scr_game_data.hpp"
#include "design/settings_keys.hpp"
#include "lobby/connection_notes.hpp"
#include "platform/device/reachability.hpp"
#include "platform/net/network_client.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

namespace {

// Includes connected: the link then stands but the service's lobby is not yet reached.
bool attempt_under_way(bb::ConnectionState s) {
  return s == bb::ConnectionState::connecting || s == bb::ConnectionState::authenticating ||
         s == bb::ConnectionState::connected || s == bb::ConnectionState::joining_lobby;
}

// Why an attempt or a connection ended, in the player's words.
std::string failure_words(bb::DisconnectCause cause) {
  // Checked before the cause, since a device without network explains any failure: even a
  // server_full reads "Offline" then.
  if (bb::internet_reachability() == bb::Reachability::not_reachable) return "Offline";
  switch (cause) {
    case bb::DisconnectCause::server_shutdown: return "Server stopped";
    case bb::DisconnectCause::server_full: return "Server full";
    case bb::DisconnectCause::version_mismatch: {
      // The cause carries no version number, so only the player's own can be named, or "?" without
      // a catalogue.
      const Scr_GameData* catalogue = Scr_GameData::In();
      return bb::str("Version differs: you ", catalogue ? catalogue->netVersion : std::string("?"),
                     ", server another version");
    }
    case bb::DisconnectCause::invalid_address: return "Server address not usable";
    case bb::DisconnectCause::embedded_unavailable: return "The built-in server did not start";
    case bb::DisconnectCause::closed_by_master: return "Returned to the lobby";
    case bb::DisconnectCause::connection_lost: return "Connection lost";
    // Causes without words of their own end here, among them connect_timeout, which is noted when
    // this component gives up on an attempt.
    default: return "Server unreachable";
  }
}

}  // namespace

// Collects the idle notice from two places: the noted cause of the last end, and the mark in the
// settings store. Both are cleared after reading, so the notice belongs to this visit and the next
// lobby does not repeat it.
void LobbyStatus::awake() {
  ConnectionNotes& notes = connection_notes();
  // The match's idle warning leaves "returned_for_idle" when an idle master removed itself.
  bb::SettingsStore& store = bb::settings();
  const bool idle = notes.last_end == bb::DisconnectCause::closed_by_master ||
                    store.get_int(settings_keys::returned_for_idle) == 1;
  if (store.has_key(settings_keys::returned_for_idle)) store.delete_key(settings_keys::returned_for_idle);
  if (txt_notice)
    txt_notice->text = idle ? "Returned to the lobby: your robot neither moved\nnor aimed for over 30 s" : "";
  // Other causes stay noted, because describe_state still has to tell the player about them.
  if (notes.last_end == bb::DisconnectCause::closed_by_master) notes.last_end = bb::DisconnectCause::none;
}

// Gives -1 when no retry is set; once a retry is due the difference itself is zero or less.
float LobbyStatus::seconds_to_retry() const {
  return retry_at_ < 0 ? -1.0f : static_cast<float>(retry_at_ - bb::time().now);
}

// Without a network client nothing is updated, so the texts keep what they had.
void LobbyStatus::update() {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (!link) return;
  const double now = bb::time().now;
  // The attempt's time limit is wall time: the network's time, whatever the game clock does.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  const bb::ConnectionState state = link->state();
  if (attempt_under_way(state)) {
    // Stamped on the first frame an attempt is seen; the failure handler sets it back to a
    // negative value.
    if (attempt_started_ < 0) attempt_started_ = wall;
    // The limit applies only until the link is connected, and gave_up_ keeps the attempt from
    // being abandoned twice. That flag also tells the failure handler to note a timeout whatever
    // cause it is given.
    if (!link->is_connected() && wall - attempt_started_ > give_up_seconds && !gave_up_) {
      gave_up_ = true;
      bb::log_warn(
          bb::str("Lobby: no answer from ", lobby_region(), " in ", give_up_seconds, " s; giving up this attempt"));
      link->abandon_attempt();
    }
  }
  // Set each frame, so the button closes again when the client leaves the service's lobby.
  if (btn_play) btn_play->accepts_input = link->in_lobby();
  if (link->in_lobby()) show_pings();
  if (retry_at_ >= 0 && now >= retry_at_ && !reloading_) {
    // The scene may not change at once; the flag keeps later frames from asking for the load
    // again.
    reloading_ = true;
    bb::log_info(bb::str("Lobby: trying ", lobby_region(), " again"));
    bb::load_scene(scene::lobby);
  }
  line_ = describe_state();
  if (txt_state) txt_state->text = line_;
  // The panel below the heading shows the raw state ("Disconnected"): the heading must not keep
  // saying an attempt is under way once it has ended.
  if (txt_panel_title) {
    // On the first frames of a fresh lobby the state is disconnected too, but with no cause noted
    // the heading stays "CONNECTING". A set retry time counts as ended whatever the state.
    const bool ended = retry_at_ >= 0 || (state == bb::ConnectionState::disconnected &&
                                          (connection_notes().last_end != bb::DisconnectCause::none || gave_up_));
    txt_panel_title->text = ended ? "NOT CONNECTED" : "CONNECTING";
  }
}

std::string LobbyStatus::lobby_region() const { return region_name(lobby ? lobby->str_server : ""); }

// The order of the checks decides which message wins: a pending retry comes before the client's
// state, and the causes noted earlier are used for a disconnected client only after the region
// checks.
std::string LobbyStatus::describe_state() const {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  const std::string region = lobby_region();
  const ConnectionNotes& notes = connection_notes();
  if (retry_at_ >= 0) {
    // Rounded up, so 1.2 s left shows as 2 and 0 appears only when the reload is due; the lower
    // bound hides a time already past.
    const int seconds = std::max(0, static_cast<int>(std::ceil(retry_at_ - bb::time().now)));
    return bb::str(failure_words(notes.last_end), " · retrying in ", seconds, " s");
  }
  if (!link) return "Offline";
  switch (link->state()) {
    case bb::ConnectionState::connecting:
    case bb::ConnectionState::authenticating:
    case bb::ConnectionState::connected:
    case bb::ConnectionState::joining_lobby:
      // Straight after a connection ended the player is told why, while the new attempt runs.
      if (notes.last_end == bb::DisconnectCause::server_shutdown)
        return bb::str("Server stopped · connecting to ", region, "…");
      if (notes.last_end == bb::DisconnectCause::connection_lost)
        return bb::str("Connection lost · connecting to ", region, "…");
      return bb::str("Connecting to ", region, "…");
    case bb::ConnectionState::joined_lobby:
      // A ping of zero is taken as not measured and left out.
      if (link->ping_ms() > 0) return bb::str("Connected to ", region, " · ", link->ping_ms(), " ms");
      return bb::str("Connected to ", region);
    case bb::ConnectionState::joining_room:
    case bb::ConnectionState::joined:
    case bb::ConnectionState::leaving_room: return bb::str("Connected to ", region);
    case bb::ConnectionState::disconnecting: return "Disconnecting…";
    case bb::ConnectionState::disconnected: break;
  }
  // Comes first because setServer changes str_server before it disconnects: the region named is
  // the new one, and the ended link is not reported as a fault.
  if (lobby && lobby->dis_recon) return bb::str("Switching to ", region, "…");
  if (lobby && !known_region(lobby->str_server)) return bb::str("Unknown region '", lobby->str_server, "': pick one");
  if (notes.last_end != bb::DisconnectCause::none) return failure_words(notes.last_end);
  return "Offline";
}

// Writes one note per dropdown entry, which works because region_codes has the same order as the
// dropdown's indices. With 40 ms measured in "eu" earlier and 120 ms now in "us" the notes are "40
// ms", "120 ms" and an empty one for "asie".
void LobbyStatus::show_pings() {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (!lobby || !link) return;
  ConnectionNotes& notes = connection_notes();
  if (link->ping_ms() > 0) notes.ping_ms[lobby->str_server] = link->ping_ms();
  if (!lobby->dropboxSV) return;
  std::vector<std::string>& out = lobby->dropboxSV->option_notes;
  out.assign(region_codes.size(), "");
  for (std::size_t i = 0; i < region_codes.size(); ++i)
    if (auto it = notes.ping_ms.find(region_codes[i]); it != notes.ping_ms.end()) out[i] = bb::str(it->second, " ms");
}

// Reaching the lobby ends the row of failures, so the next failure waits 2 s again, and a retry
// still pending is dropped.
void LobbyStatus::on_joined_lobby() {
  ConnectionNotes& notes = connection_notes();
  notes.failed_attempts = 0;
  notes.last_end = bb::DisconnectCause::none;
  retry_at_ = -1.0;
}

// Notes why the attempt failed and sets the next one. After a server_shutdown a timeout leaves
// that cause in place, so the player goes on reading "Server stopped", while a server_full
// replaces it.
void LobbyStatus::on_connection_failed(bb::DisconnectCause cause) {
  attempt_started_ = -1.0;
  // A region pick reloads the lobby by itself.
  if (lobby && lobby->dis_recon) return;
  ConnectionNotes& notes = connection_notes();
  const bb::DisconnectCause why = gave_up_ ? bb::DisconnectCause::connect_timeout : cause;
  // No answer from a service that said it was stopping, or that went silent in the middle of a
  // connection: as far as the player can tell, that is still what is wrong.
  const bool no_answer = why == bb::DisconnectCause::connect_timeout || why == bb::DisconnectCause::connection_lost;
  const bool still = notes.last_end == bb::DisconnectCause::server_shutdown ||
                     notes.last_end == bb::DisconnectCause::connection_lost;
  if (!(no_answer && still)) notes.last_end = why;
  // A service that turned this game away for its version will not change its mind soon.
  notes.failed_attempts = cause == bb::DisconnectCause::version_mismatch ? 5 : notes.failed_attempts + 1;
  retry_at_ = bb::time().now + retry_delay(notes.failed_attempts);
}

// Sets no retry, since Connect_Lobby leaves the scene on the same event; the cause is kept for the
// next lobby to show.
void LobbyStatus::on_disconnected(bb::DisconnectCause cause) { connection_notes().last_end = cause; }

void LobbyStatus::describe(bb::Describe<LobbyStatus>& d) {
  d.field("lobby", &LobbyStatus::lobby)
      .field("txt_state", &LobbyStatus::txt_state)
      .field("txt_notice", &LobbyStatus::txt_notice)
      .field("txt_panel_title", &LobbyStatus::txt_panel_title)
      .field("btn_play", &LobbyStatus::btn_play)
      .field("give_up_seconds", &LobbyStatus::give_up_seconds);
}

BB_REGISTER_COMPONENT(LobbyStatus);

}  // namespace boxbots
