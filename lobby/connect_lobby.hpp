#pragma once
// The lobby "room_name": keeps the nickname and region in the settings store, connects to the
// room service in the region once per scene load, shows the connection state, reconnects after
// a region change and enters the match or the editor.
//
// Stored values: "server" (region code "eu", "us" or "asie"; "eu" when absent) and "name" (the
// nickname; "vobu" and a number from 100 to 999 when absent; stored by PLAY, and as typed when a
// region is picked or the editor opened). Dropdown indices: 0 Europe "eu", 1 United States "us",
// 2 Asia "asie".

#include <string>

#include "platform/core/core.hpp"
#include "platform/net/network_callbacks.hpp"
#include "platform/ui/dropdown.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/text_input.hpp"

namespace boxbots {

class Connect_Lobby : public bb::Component, public bb::NetworkCallbacks {
  BB_COMPONENT(Connect_Lobby)
 public:
  bb::Ref<bb::TextInput> inputName;
  bb::Ref<bb::SceneObject> panel_connecting;
  bb::Ref<bb::Text> text_connecting;
  bb::Ref<bb::Text> txt_status;
  bb::Ref<bb::Dropdown> dropboxSV;
  // The region code in use.
  std::string str_server;
  // The player picked a region: a lost connection then reloads the lobby instead of going to
  // the start screen.
  bool dis_recon = false;

  // Stores the region picked in the dropdown and reconnects.
  void setServer(std::int32_t index);
  void reLobby();
  void Btn_Play();
  void RoomCraft();

  void awake() override;
  void update() override;
  void on_joined_lobby() override;
  void on_disconnected(bb::DisconnectCause cause) override;
  void on_connection_failed(bb::DisconnectCause cause) override;

  static void describe(bb::Describe<Connect_Lobby>& d);

 private:
  void hide_panel_when_in_lobby();
  // Stores the nickname as typed (unless the field is empty), before the lobby is left for a
  // region change or the editor, whose return fills the field from the store again.
  void keep_typed_name();
  // Where a lost connection leads: the lobby again after a region pick (with network), else the
  // start screen.
  void leave_after_lost_connection();
  bool ConnectInUpdate = false;
  bool autoplay_pressed_ = false;
};

// "vobu" followed by a number drawn from 100 to 999.
std::string fresh_nickname();

}  // namespace boxbots
