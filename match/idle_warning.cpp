#include "match/idle_warning.hpp"

#include <cmath>

#include "match/ui_player.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/ui/text.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(IdleWarning);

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
    const bb::Vec3 d = robot->transform().position() - robot->afk_position;
    // The same sameness the idle check uses: a robot that has not moved or aimed since then.
    const bool unchanged = glm::dot(d, d) < 1e-10f && robot->angel_move == robot->afk_angle;
    const double since = bb::time().now - checks_from_;
    const double to_next = check_period - std::fmod(since, static_cast<double>(check_period));
    if (unchanged && to_next <= warn_before)
      text = bb::str("Move or you will be returned to the lobby in ", static_cast<int>(std::ceil(to_next)), " s");
  }
  shown_ = text;
  if (bb::SceneObject* o = txt_warning.get()) {
    for (bb::Text* t : o->get_components_in_children<bb::Text>()) t->text = text;
    if (o->active_self() != !text.empty()) o->set_active(!text.empty());
  }
}

}  // namespace boxbots
