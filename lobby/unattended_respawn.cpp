/*
 * Watches the HUD's robot each frame and, when the respawn option is on, turns its disappearance
 * into a delayed call that has the match controller make another. The delayed call checks the
 * whole state again, because the room may have been left or a robot made during the wait.
 */
#include "lobby/unattended_respawn.hpp"

#include "lobby/connect_and_join_random.hpp"
#include "match/match_options.hpp"
#include "match/ui_player.hpp"
#include "platform/net/network_client.hpp"

namespace bb {

BB_REGISTER_COMPONENT(UnattendedRespawn);

void UnattendedRespawn::describe(Describe<UnattendedRespawn>& d) {
  d.method("respawn", &UnattendedRespawn::respawn);
}

void UnattendedRespawn::update() {
  if (!boxbots::match_options().respawn) return;
  const boxbots::UI_Player* hud = boxbots::UI_Player::In();
  const bool has_robot = hud && hud->player;
  // Only the step from robot to no robot schedules a call, so waiting for the first robot triggers
  // nothing.
  if (had_robot_ && !has_robot && !is_invoking("respawn")) invoke("respawn", respawn_delay);
  had_robot_ = has_robot;
}

void UnattendedRespawn::respawn() {
  NetworkClient* client = NetworkClient::current_or_null();
  ConnectAndJoinRandom* controller = ConnectAndJoinRandom::In();
  boxbots::UI_Player* hud = boxbots::UI_Player::In();
  if (!client || !client->in_room() || !controller || !hud || hud->player) return;
  // Calls still pending from the end of the match would otherwise run after the new robot exists.
  hud->cancel_invoke("getout");
  hud->cancel_invoke("getEnd");
  if (SceneObject* panel = hud->panel_end.get()) panel->set_active(false);
  controller->on_joined_room();
}

}  // namespace bb
