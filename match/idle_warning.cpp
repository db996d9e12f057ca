#include "match/idle_warning.hpp"

#include <cmath>
#include <utility>

#include "design/settings_keys.hpp"
#include "match/ui_player.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(IdleWarning);

namespace {
// Seconds after an idle check during which the end of the connection is taken for its doing.
constexpr double removal_window = 5.0;
}  // namespace

void IdleWarning::describe(bb::Describe<IdleWarning>& d) {
  d.field("txt_warning", &IdleWarning::txt_warning)
      .field("check_period", &IdleWarning::check_period)
      .field("warn_before", &IdleWarning::warn_before);
}

void IdleWarning::update() {
  const UI_Player* hud = UI_Player::In();
  Player_Control* robot = hud ? hud->player.get() : nullptr;
  if (robot != robot_.get()) {
    robot_.reset(robot);
    checks_from_ = bb::time().now;
  }
  std::string text;
  if (robot && check_period > 0.0f) {
    const bool unchanged = robot->idle_since_check();
    const double since = bb::time().now - checks_from_;
    const double to_next = check_period - std::fmod(since, static_cast<double>(check_period));
    if (unchanged && to_next <= warn_before)
      text = bb::str("Move or you will be returned to the lobby in ", static_cast<int>(std::ceil(to_next)), " s");
    // A check has just run, and the robot was idle right before it: a removal may follow.
    if (to_next > last_to_next_ && idle_before_check_) removal_expected_until_ = bb::time().now + removal_window;
    idle_before_check_ = unchanged;
    last_to_next_ = to_next;
  }
  // The text changes about once a second at most: the controls are written only then.
  const bool changed = text != shown_;
  shown_ = std::move(text);
  if (bb::SceneObject* o = txt_warning.get()) {
    if (changed)
      for (bb::Text* t : o->get_components_in_children<bb::Text>()) t->text = shown_;
    if (o->active_self() != !shown_.empty()) o->set_active(!shown_.empty());
  }
}

void IdleWarning::on_disconnected(bb::DisconnectCause /*cause*/) { note_if_removed(); }
void IdleWarning::on_left_room() { note_if_removed(); }

void IdleWarning::note_if_removed() {
  if (bb::time().now <= removal_expected_until_) bb::settings().set_int(settings_keys::returned_for_idle, 1);
}

}  // namespace boxbots
