/*
 * Runs one stay in the lobby. The awake step fills region and nickname from the settings store,
 * and update starts the connection attempt and copies its state to the labels. A region pick
 * stores the code, sets dis_recon and drops the link; the disconnection event then loads the lobby
 * anew, and the new scene connects with the stored region. A timed second call covers the case
 * where no such event comes. Timing a retry after a failed attempt is left to LobbyStatus, which
 * reads str_server and dis_recon from here.
 */
#include "lobby/connect_lobby.hpp"

#include "design/scene_names.hpp"
#include "design/scr_game_data.hpp"
#include "design/settings_keys.hpp"
#include "lobby/connection_notes.hpp"
#include "lobby/lobby_options.hpp"
#include "platform/device/reachability.hpp"
#include "platform/net/network_client.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

// The draw leaves out its upper bound, so 1000 here gives 999 at most and the number keeps three
// digits.
std::string fresh_nickname() { return bb::str("vobu", bb::random().range(100, 1000)); }

// Works without a network client too: the panel then stays up and the fields are still filled. The
// nickname is put in the store before the field reads it back, so Btn_Play has a stored name even
// when no input field is set.
void Connect_Lobby::awake() {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (panel_connecting) panel_connecting->set_active(!(link && link->is_connected()));
  if (link) {
    link->set_automatically_sync_scene(true);
    link->set_synced_scenes({std::string(scene::match)});
    link->set_background_timeout(200.0f);
  }
  bb::SettingsStore& store = bb::settings();
  // The default is written, not just assumed, so the read that follows finds a code on a first
  // run.
  if (!store.has_key(settings_keys::server)) settings_keys::server.write(store, settings_keys::server.default_value);
  str_server = store.get_string(settings_keys::server);
  if (dropboxSV && dropboxSV->caption_text) dropboxSV->caption_text->text = str_server;
  if (!store.has_key(settings_keys::name)) store.set_string(settings_keys::name, fresh_nickname());
  if (inputName) inputName->set_text(store.get_string(settings_keys::name));
}

// Starts at most one attempt by way of ConnectInUpdate, then refreshes the labels each frame.
void Connect_Lobby::update() {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (!link) return;
  const bool connected = link->is_connected();
  if (!ConnectInUpdate && !connected) {
    // Set before the checks below, so an unknown region or an absent catalogue uses up the try
    // instead of being tested again each frame. Another attempt takes a new lobby scene, where the
    // flag starts false.
    ConnectInUpdate = true;
    const Scr_GameData* catalogue = Scr_GameData::In();
    if (known_region(str_server) && catalogue) link->connect(str_server, catalogue->netVersion);
  } else if (ConnectInUpdate != connected) {
    // Reached while an attempt runs (flag true, not connected) and when the lobby opened on a live
    // connection (flag false, connected). In the second case no attempt is made here, and the
    // panel goes as soon as the client reports being in the lobby.
    hide_panel_when_in_lobby();
  }
  const std::string state(link->state_name());
  if (txt_status) txt_status->text = state;
  if (text_connecting) text_connecting->text = state;

  // Once per visit of the lobby: an unattended run plays again after an idle removal, a lost
  // connection or the end of a match.
  if (lobby_options().autoplay && !autoplay_pressed_ && link->in_lobby()) {
    // Set before the press, so further frames that run before the match scene replaces this one do
    // not press again.
    autoplay_pressed_ = true;
    Btn_Play();
  }
}

void Connect_Lobby::hide_panel_when_in_lobby() {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (panel_connecting && panel_connecting->active_self() && link && link->in_lobby())
    panel_connecting->set_active(false);
}

void Connect_Lobby::on_joined_lobby() {
  if (panel_connecting) panel_connecting->set_active(false);
}

void Connect_Lobby::keep_typed_name() {
  if (inputName && !inputName->text().empty()) bb::settings().set_string(settings_keys::name, inputName->text());
}

// An index outside 0 to 2 leaves the stored region as it is but still reconnects, with the region
// stored before.
void Connect_Lobby::setServer(std::int32_t index) {
  // The lobby reloads for the new region and fills the field from the store.
  keep_typed_name();
  bb::SettingsStore& store = bb::settings();
  switch (index) {
    case 2:
      store.set_string(settings_keys::server, "asie");
      bb::log_info("Re ASIE");
      break;
    case 1:
      store.set_string(settings_keys::server, "us");
      bb::log_info("Re US");
      break;
    case 0:
      store.set_string(settings_keys::server, "eu");
      bb::log_info("Re EU");
      break;
    default: break;
  }
  bb::log_info("setServer");
  str_server = store.get_string(settings_keys::server);
  // Must be set before disconnect: the disconnection handler reads it to choose between the lobby
  // and the start screen.
  dis_recon = true;
  if (bb::NetworkClient* link = bb::NetworkClient::current_or_null()) link->disconnect();
  // If the disconnection event has already led to a new scene this is not needed; it serves the
  // pick made while nothing was connected.
  invoke("reLobby", 2.0f);
}

void Connect_Lobby::reLobby() {
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (!link) return;
  // With no connection to end no disconnection event will come, and the region pick would do
  // nothing: go where the event would have led.
  if (link->state() == bb::ConnectionState::disconnected) {
    leave_after_lost_connection();
    return;
  }
  link->disconnect();
}

// Both conditions count: a region picked without network leads to the start screen, as does a
// connection lost with no pick.
void Connect_Lobby::leave_after_lost_connection() {
  const bool reachable = bb::internet_reachability() != bb::Reachability::not_reachable;
  bb::load_scene(reachable && dis_recon ? scene::lobby : scene::start);
}

void Connect_Lobby::on_disconnected(bb::DisconnectCause /*cause*/) {
  bb::log_info("OnDisconnected");
  leave_after_lost_connection();
}

// Without a region pick the scene stays, and LobbyStatus shows the cause and reloads the lobby
// after its delay.
void Connect_Lobby::on_connection_failed(bb::DisconnectCause cause) {
  bb::log_error(bb::str("Cause: ", bb::name_of(cause)));
  // An attempt that was still under way when the player picked a region: the pick connects anew.
  if (dis_recon) leave_after_lost_connection();
}

// The name is stored first and then read back for the client, so a scene without an input field
// plays under the stored name. With no client at all the match scene is loaded directly.
void Connect_Lobby::Btn_Play() {
  if (inputName && inputName->text().empty()) inputName->set_text(fresh_nickname());
  bb::SettingsStore& store = bb::settings();
  if (inputName) store.set_string(settings_keys::name, inputName->text());
  bb::NetworkClient* link = bb::NetworkClient::current_or_null();
  if (!link) {
    bb::load_scene(scene::match);
    return;
  }
  link->set_nickname(store.get_string(settings_keys::name));
  // Goes through the client, not the plain scene loader, because awake turned on scene syncing for
  // the match there.
  link->load_scene(scene::match);
}

// Loads the editor without ending the connection; awake and update cope with a lobby that opens
// already connected.
void Connect_Lobby::RoomCraft() {
  keep_typed_name();
  bb::load_scene(scene::editor);
}

// The name "reLobby" is also the string setServer passes to invoke, so the two must change
// together.
void Connect_Lobby::describe(bb::Describe<Connect_Lobby>& d) {
  d.field("inputName", &Connect_Lobby::inputName)
      .field("panel_connecting", &Connect_Lobby::panel_connecting)
      .field("text_connecting", &Connect_Lobby::text_connecting)
      .field("txt_status", &Connect_Lobby::txt_status)
      .field("dropboxSV", &Connect_Lobby::dropboxSV)
      .method("setServer", &Connect_Lobby::setServer)
      .method("reLobby", &Connect_Lobby::reLobby)
      .method("Btn_Play", &Connect_Lobby::Btn_Play)
      .method("RoomCraft", &Connect_Lobby::RoomCraft);
}

BB_REGISTER_COMPONENT(Connect_Lobby);

}  // namespace boxbots
