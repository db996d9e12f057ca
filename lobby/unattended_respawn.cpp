/*
 * Notices when the HUD loses its robot and has the match controller make another after a delay.
 * update detects the change and schedules respawn by name; respawn checks everything again, since
 * the room, controller or HUD may have gone meanwhile.
 */
#include "lobby/unattended_respawn.hpp"

#include "lobby/connect_and_join_random.hpp"
#include "match/match_options.hpp"
#include "match/ui_player.hpp"
#include "platform/net/network_client.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(UnattendedRespawn);

void UnattendedRespawn::describe(bb::Describe<UnattendedRespawn>& d) {
  d.method("respawn", &UnattendedRespawn::respawn);
}

void UnattendedRespawn::update() {
  if (!match_options().respawn) return;
  const UI_Player* hud = UI_Player::In();
  const bool has_robot = hud && hud->player;
  // Only the change from robot to no robot counts, so the wait for the first robot schedules
  // nothing.
  if (had_robot_ && !has_robot && !is_invoking("respawn")) invoke("respawn", respawn_delay);
  had_robot_ = has_robot;
}

void UnattendedRespawn::respawn() {
  bb::NetworkClient* client = bb::NetworkClient::current_or_null();
  ConnectAndJoinRandom* controller = ConnectAndJoinRandom::In();
  UI_Player* hud = UI_Player::In();
  if (!client || !client->in_room() || !controller || !hud || hud->player) return;
  // These pending HUD calls would otherwise still fire after the new robot has appeared.
  hud->cancel_invoke("getout");
  hud->cancel_invoke("getEnd");
  if (bb::SceneObject* panel = hud->panel_end.get()) panel->set_active(false);
  controller->on_joined_room();
}

}  // namespace boxbots
