#pragma once
// UI_Player: the match HUD. Shows the local robot's score and box points, holds the ping text,
// the rebuild button and the end panel, and decides between touch and keyboard controls
// (`mobile`: on phones). One per match scene, reached through UI_Player::In().

#include <cstdint>
#include <deque>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class Player_Control;

class UI_Player : public bb::Component {
  BB_COMPONENT(UI_Player)

 public:
  static void describe(bb::Describe<UI_Player>& d);
  // The scene's HUD (the newest live one of the current engine), or null.
  static UI_Player* In();

  bb::Ref<Player_Control> player;  // the local human robot; empty until set and once destroyed
  bb::Ref<bb::SceneObject> panel_end;
  bb::Ref<bb::SceneObject> txt_score;
  bb::Ref<bb::SceneObject> txt_box;
  bb::Ref<bb::SceneObject> txt_ping;
  bb::Ref<bb::SceneObject> obj_Rebox;   // the rebuild button
  bb::Ref<bb::SceneObject> txt_notice;  // kill notices ("Alice destroyed vobu123"); may be absent
  bb::Ref<bb::SceneObject> txt_end;     // the end panel's account of the death; may be absent
  std::string end_text;                 // shown by getEnd in txt_end
  bool mobile = false;                  // touch controls

  void rebxx();       // the rebuild button
  void delayReBox();  // timer: the rebuild button shows again
  void getEnd();      // timer: the end panel opens; disconnect 60 s later
  void getout();      // timer: disconnect
  // Shows a line in the kill notice for a few seconds; newer lines push older ones up.
  void show_notice(const std::string& line);
  void clearNotice();  // timer: the oldest notice line goes

  void awake() override;
  void update() override;
  void on_destroy() override;

 private:
  std::deque<std::string> notices_;
};

// Puts `text` in the Text on the object `control` names; nothing when either is missing.
void set_text(const bb::Ref<bb::SceneObject>& control, const std::string& text);

}  // namespace boxbots
