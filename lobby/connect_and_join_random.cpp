#include "lobby/connect_and_join_random.hpp"

#include "ads/ad_units.hpp"
#include "design/design_record.hpp"
#include "design/scene_names.hpp"
#include "design/scr_game_data.hpp"
#include "design/settings_keys.hpp"
#include "lobby/connect_lobby.hpp"
#include "lobby/connection_notes.hpp"
#include "lobby/robot_parts.hpp"
#include "match/player_control.hpp"
#include "match/robot_assembly.hpp"
#include "match/stored_counters.hpp"
#include "platform/ads/ad_client.hpp"
#include "platform/core/registry.hpp"
#include "platform/device/reachability.hpp"
#include "platform/net/network_client.hpp"
#include "platform/net/network_view.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

ConnectAndJoinRandom* ConnectAndJoinRandom::In() { return bb::find_one<ConnectAndJoinRandom>(); }

void ConnectAndJoinRandom::awake() {
  interstitial = bb::ad_client().create_interstitial(ad_units::interstitial());
  interstitial->load(bb::AdRequest{});
  bb::provide(*this);
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  if (!client) return;
  client->set_background_timeout(5.0f);
  if (!client->in_lobby() && !client->is_connected()) {
    // Started in the match scene with no lobby before it (a bots-only or developer run): connect
    // to the stored region the way the lobby would, and look for a room once in the lobby.
    connect_first();
    return;
  }
  client->join_random_room();
  // Two chances in ten to ask for the master role at once. The join has not completed yet, so
  // the request usually comes to nothing; the room's master rules decide.
  if (bb::random().range(0, 10) < 2)
    if (const auto me = client->local_player()) client->set_master(me->actor);
}

void ConnectAndJoinRandom::on_destroy() { bb::withdraw(*this); }

void ConnectAndJoinRandom::connect_first() {
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  const Scr_GameData* catalogue = Scr_GameData::In();
  if (!client || !catalogue) return;
  bb::SettingsStore& store = bb::settings();
  if (client->nickname().empty()) {
    if (!store.has_key(settings_keys::name)) store.set_string(settings_keys::name, fresh_nickname());
    client->set_nickname(store.get_string(settings_keys::name));
  }
  joining_after_connect = true;
  client->connect(settings_keys::server.read(store), catalogue->netVersion);
}

void ConnectAndJoinRandom::on_joined_lobby() {
  if (!joining_after_connect) return;
  joining_after_connect = false;
  if (bb::NetworkClient* client = bb::NetworkClient::current_or_null()) client->join_random_room();
}

void ConnectAndJoinRandom::on_join_random_failed(bb::JoinFailure /*failure*/) {
  if (exit_when_joined) {
    leave_scene();
    return;
  }
  bb::RoomOptions room;
  room.max_players = max_players;
  if (bb::NetworkClient* client = bb::NetworkClient::current_or_null()) client->create_room(room);
}

void ConnectAndJoinRandom::on_joined_room() {
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  if (!client) return;
  if (exit_when_joined) {
    client->leave_room(true);
    return;
  }
  const auto x = static_cast<float>(bb::random().range(-60, 60));
  const auto y = static_cast<float>(bb::random().range(-60, 60));
  bb::SceneObject* robot = client->instantiate("Player", bb::Vec3(x, y, 0.0f), bb::identity_rotation());
  if (!robot) return;
  hero.reset(&robot->transform());
  Play_Load_Begin();
}

void ConnectAndJoinRandom::Play_Load_Begin() {
  if (!hero) return;
  bb::Transform* box = robot_part_container(hero->object());
  if (!box) return;
  std::optional<RobotAssembly> assembly = RobotAssembly::networked(hero->object(), *box);
  if (!assembly) return;
  assembly->clear();
  // Named like this, the blocks tell the robot's rebuild which entries of its layout are still on.
  assembly->name_by_index();
  auto* robot = hero->object().get_component<Player_Control>();
  if (robot) robot->default_layout.reset();
  if (design::has_design()) {
    assembly->make_stored_design();
    return;
  }
  if (!car1) return;
  // Read as a save would store it, in child order: each child's local position and the Euler
  // angles of its rotation in the scene, its world rotation. That is the block's turn on the
  // robot because car1 stands unturned in the scene, as the editor's robot does when it saves;
  // the robot's own rotation is not added here but comes through the part container
  // (RobotAssembly::make). The rebuild reads the default layout the same way, so what it makes
  // again matches what was made here.
  assembly->make_all(layout_of(design::blocks_of(*car1)), "Default robot");
  if (robot) robot->default_layout = car1;
}

void ConnectAndJoinRandom::Btn_Exit() {
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  if (client && client->in_room()) {
    client->leave_room(true);
    return;
  }
  // Not in a room, so no room-left event would come: EXIT must still lead out of the match. A
  // join under way is left as soon as it completes.
  if (client && client->state() == bb::ConnectionState::joining_room) {
    exit_when_joined = true;
    return;
  }
  bb::log_info(play_again ? "Exit without a room: into a new match" : "Exit without a room: back to the lobby");
  leave_scene();
}

void ConnectAndJoinRandom::Btn_Again() {
  play_again = true;
  Btn_Exit();
}

void ConnectAndJoinRandom::leave_scene() { bb::load_scene(play_again ? scene::match : scene::lobby); }

void ConnectAndJoinRandom::exitgmae() {
  if (bb::NetworkClient* client = bb::NetworkClient::current_or_null()) client->disconnect();
}

void ConnectAndJoinRandom::goto_RmExit() {
  if (bb::NetworkClient* client = bb::NetworkClient::current_or_null())
    client->load_scene(scene::lobby);
  else
    bb::load_scene(scene::lobby);
}

void ConnectAndJoinRandom::on_left_room() {
  if (play_again) {
    // The exit counts as any other; the new match waits only for an interstitial this exit shows.
    const bool ad_ready = interstitial && interstitial->is_loaded();
    AdsShow();
    bb::log_info("OnLeftRoom: playing again");
    if (!ad_ready || interstitial->is_loaded()) {
      leave_scene();
      return;
    }
    const bb::Ref<ConnectAndJoinRandom> self(this);
    auto go = [self] {
      if (ConnectAndJoinRandom* c = self.get(); c && !c->object().destroy_pending()) c->leave_scene();
    };
    interstitial->on_dismissed = go;
    interstitial->on_failed_to_present = [go](const bb::AdError&) { go(); };
    return;
  }
  if (!is_invoking("goto_RmExit")) invoke("goto_RmExit", 2.0f);
  AdsShow();
  bb::log_info("OnLeftRoom");
}

void ConnectAndJoinRandom::AdsShow() {
  bb::SettingsStore& store = bb::settings();
  count_room_exit();
  const std::int32_t exits = store.get_int(settings_keys::ads);
  if (exits % 3 == 0 && interstitial && interstitial->is_loaded()) interstitial->show();
  store.set_int(settings_keys::ads, exits + 1);
}

void ConnectAndJoinRandom::on_disconnected(bb::DisconnectCause cause) {
  bb::log_warn(bb::str("Disconnected from the match. Cause: ", bb::name_of(cause)));
  connection_notes().last_end = cause;
  bb::load_scene(bb::internet_reachability() != bb::Reachability::not_reachable ? scene::lobby : scene::start);
}

void ConnectAndJoinRandom::on_connection_failed(bb::DisconnectCause cause) {
  bb::log_error(bb::str("Cause: ", bb::name_of(cause)));
}

void ConnectAndJoinRandom::on_application_pause(bool /*paused*/) {
  // The master closes idle players' connections; a device going to the background hands that
  // duty over, whichever way the pause goes.
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  if (client && client->players().size() > 1)
    if (const auto me = client->local_player())
      if (const auto next = client->next_player(me->actor)) client->set_master(next->actor);
  bb::log_info("Pause");
}

void ConnectAndJoinRandom::on_application_focus(bool /*focused*/) { bb::log_info("focus"); }

void ConnectAndJoinRandom::describe(bb::Describe<ConnectAndJoinRandom>& d) {
  d.field("car1", &ConnectAndJoinRandom::car1)
      .method("Btn_Exit", &ConnectAndJoinRandom::Btn_Exit)
      .method("Btn_Again", &ConnectAndJoinRandom::Btn_Again)
      .method("exitgmae", &ConnectAndJoinRandom::exitgmae)
      .method("goto_RmExit", &ConnectAndJoinRandom::goto_RmExit)
      .method("AdsShow", &ConnectAndJoinRandom::AdsShow)
      .method("Play_Load_Begin", &ConnectAndJoinRandom::Play_Load_Begin);
}

BB_REGISTER_COMPONENT(ConnectAndJoinRandom);

}  // namespace boxbots
