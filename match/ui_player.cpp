/*
 * Drives the match HUD in two ways: update copies the robot's numbers into the texts each frame,
 * while the end panel, rebuild button and notices change when their methods are called. Delayed
 * steps go through invoke, by method name. Controls are held as references that may be empty, so
 * they are checked before use.
 */
#include "match/ui_player.hpp"

#include <string>

#include "match/life_record.hpp"
#include "match/player_control.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/world.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/net/network_client.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

namespace {
constexpr float end_to_disconnect = 60.0f;  // seconds the end panel stays before the disconnect
constexpr float notice_time = 4.0f;         // seconds a kill notice line stays
constexpr std::size_t notice_lines = 3;

void show(const bb::Ref<bb::SceneObject>& control, std::int32_t value) { set_text(control, std::to_string(value)); }
}  // namespace

void set_text(const bb::Ref<bb::SceneObject>& control, const std::string& text) {
  if (bb::SceneObject* o = control.get())
    if (auto* t = o->get_component<bb::Text>()) t->text = text;
}

BB_REGISTER_COMPONENT(UI_Player);

void UI_Player::describe(bb::Describe<UI_Player>& d) {
  // invoke names getout and clearNotice by these strings, so a renamed method needs its text
  // changed here and at the invoke call.
  d.field("player", &UI_Player::player)
      .field("panel_end", &UI_Player::panel_end)
      .field("txt_score", &UI_Player::txt_score)
      .field("txt_box", &UI_Player::txt_box)
      .field("txt_ping", &UI_Player::txt_ping)
      .field("obj_Rebox", &UI_Player::obj_Rebox)
      .field("txt_notice", &UI_Player::txt_notice)
      .field("txt_end", &UI_Player::txt_end)
      .field("mobile", &UI_Player::mobile)
      .method("rebxx", &UI_Player::rebxx)
      .method("delayReBox", &UI_Player::delayReBox)
      .method("getEnd", &UI_Player::getEnd)
      .method("getout", &UI_Player::getout)
      .method("clearNotice", &UI_Player::clearNotice);
}

UI_Player* UI_Player::In() { return bb::find_one<UI_Player>(); }

void UI_Player::awake() {
  bb::provide(*this);
  mobile = bb::is_phone();
  // Sets the state either way, so the controls are hidden off phones whatever they were before.
  if (bb::SceneObject* controls = bb::find_with_tag("UICOntrol")) controls->set_active(mobile);
}

void UI_Player::update() {
  Player_Control* p = player.get();
  // Without a robot the texts keep their last values.
  if (!p) return;
  show(txt_box, p->player_box);
  show(txt_score, p->player_score);
  record_life(*p);
}

void UI_Player::rebxx() {
  if (Player_Control* p = player.get()) p->GetReBox();
}

void UI_Player::delayReBox() {
  if (bb::SceneObject* button = obj_Rebox.get()) button->set_active(true);
}

void UI_Player::getEnd() {
  if (bb::SceneObject* panel = panel_end.get()) panel->set_active(true);
  // An empty end_text leaves whatever the control already shows.
  if (!end_text.empty()) set_text(txt_end, end_text);
  invoke("getout", end_to_disconnect);
}

void UI_Player::getout() {
  if (bb::NetworkClient* net = bb::NetworkClient::current_or_null()) net->disconnect();
}

namespace {
void show_lines(const bb::Ref<bb::SceneObject>& control, const std::deque<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  set_text(control, text);
}
}  // namespace

void UI_Player::show_notice(const std::string& line) {
  notices_.push_back(line);
  // Runs after the push, so the new line is kept: a fourth notice drops the first.
  if (notices_.size() > notice_lines) notices_.pop_front();
  show_lines(txt_notice, notices_);
  invoke("clearNotice", notice_time);
}

void UI_Player::clearNotice() {
  // The list may already be empty when a timer fires, and pop_front on an empty deque is
  // undefined.
  if (!notices_.empty()) notices_.pop_front();
  // With the last line gone this writes an empty string, which blanks the control.
  show_lines(txt_notice, notices_);
}

void UI_Player::on_destroy() { bb::withdraw(*this); }

}  // namespace boxbots
