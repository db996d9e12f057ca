#pragma once
// What the lobby tells the player about the connection, beside the raw state name that the lobby
// itself shows: a readable line ("Connecting to Europe…", "Server unreachable · retrying in 4 s",
// "Connection lost · retrying in 2 s", "Version differs: …", "Offline"), PLAY accepting presses
// only while the service's lobby is reached, the last ping of each region beside it in the region
// list, and why the player came back from the match when the idle rule sent them.
//
// It also keeps a failed lobby from being a dead end: an attempt that never came up is retried by
// loading the lobby again (each lobby scene makes one attempt) after 2, 4, 8, 16, then every 30
// seconds of game time, counting down on screen; and an attempt still not in the service's lobby
// after `give_up_seconds` of wall time is ended and counted as failed.

#include <string>

#include "lobby/connect_lobby.hpp"
#include "platform/core/core.hpp"
#include "platform/net/network_callbacks.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

class LobbyStatus : public bb::Component, public bb::NetworkCallbacks {
  BB_COMPONENT(LobbyStatus)
 public:
  bb::Ref<Connect_Lobby> lobby;
  bb::Ref<bb::Text> txt_state;        // the readable connection line
  bb::Ref<bb::Text> txt_notice;       // why the player is back here, when there is something to say
  bb::Ref<bb::Text> txt_panel_title;  // the connecting panel's heading: whether an attempt is under way
  bb::Ref<bb::Button> btn_play;
  float give_up_seconds = 6.0f;  // wall time; loopback and LAN answer within a fraction of a second

  // The readable line as last shown.
  const std::string& state_line() const { return line_; }
  // Seconds until the next attempt; negative when none is planned.
  float seconds_to_retry() const;

  void awake() override;
  void update() override;
  void on_joined_lobby() override;
  void on_connection_failed(bb::DisconnectCause cause) override;
  void on_disconnected(bb::DisconnectCause cause) override;

  static void describe(bb::Describe<LobbyStatus>& d);

 private:
  std::string describe_state() const;
  // The player-facing name of the lobby's region.
  std::string lobby_region() const;
  void show_pings();
  double attempt_started_ = -1.0;  // wall-clock seconds when the attempt began; negative before
  double retry_at_ = -1.0;         // game time of the next attempt; negative when none
  bool gave_up_ = false;
  bool reloading_ = false;
  std::string line_;
};

}  // namespace boxbots
