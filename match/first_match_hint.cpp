/*
 * Waits until the HUD has a robot, then decides once whether to show the control hint. update
 * drives this: decided_ ends the waiting, the stored setting suppresses the hint in later matches,
 * and showing_ lets the loss of the robot close it.
 */
#include "match/first_match_hint.hpp"

#include "design/settings_keys.hpp"
#include "match/player_control.hpp"
#include "match/ui_player.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/input/input.hpp"
#include "platform/store/settings_store.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(FirstMatchHint);

void FirstMatchHint::describe(bb::Describe<FirstMatchHint>& d) {
  d.field("panel", &FirstMatchHint::panel)
      .field("txt_lines", &FirstMatchHint::txt_lines)
      .field("mark_move", &FirstMatchHint::mark_move)
      .field("mark_atk", &FirstMatchHint::mark_atk)
      .method("dismiss", &FirstMatchHint::dismiss);
}

// The keyboard text reads the bindings when called, and show calls it once, so a hint already on
// screen keeps the keys it was built with.
std::string FirstMatchHint::lines(bool touch) {
  const std::string blocks = "Blocks hold on through their linked sides:\none cut off from the core falls away";
  if (touch)
    return "Left stick: drive where you push\nRight stick: aim and fire where you push\n"
           "REBUILD: lost blocks back for 20 box points\n" +
           blocks;
  const bb::KeyBindings& keys = bb::input().bindings();
  auto key = [&](const char* action) { return bb::key_label(keys.key(action)); };
  return bb::str("Drive: ", key("drive_forward"), " forward, ", key("turn_left"), " and ", key("turn_right"),
                 " turn\nAim: mouse · Fire: left button or ", key("fire"), "\n", key("rebuild"),
                 ": rebuild lost blocks for 20 box points\n", blocks);
}

void FirstMatchHint::update() {
  const UI_Player* hud = UI_Player::In();
  const bool robot = hud && hud->player;
  if (!decided_) {
    if (!robot) return;
    // Set before the stored flag is read, so the store is consulted once per component whichever
    // way the decision goes.
    decided_ = true;
    bb::SettingsStore& store = bb::settings();
    if (store.get_int(settings_keys::first_match_hint_shown) == 1) return;
    // Stored before the panel opens, so a match left without dismissing the hint still counts as
    // shown.
    store.set_int(settings_keys::first_match_hint_shown, 1);
    show(hud->mobile);
    return;
  }
  // The end panel takes over once the robot is gone.
  if (showing_ && !robot) dismiss();
}

void FirstMatchHint::show(bool touch) {
  showing_ = true;
  set_text(txt_lines, lines(touch));
  if (bb::SceneObject* p = panel.get()) p->set_active(true);
  for (const auto& mark : {mark_move, mark_atk})
    if (bb::SceneObject* m = mark.get()) m->set_active(touch);
}

// Can be called repeatedly or with nothing showing: it clears the flag and hides the objects that
// still exist. decided_ stays set, so update does not bring the hint back.
void FirstMatchHint::dismiss() {
  showing_ = false;
  for (const auto& o : {panel, mark_move, mark_atk})
    if (bb::SceneObject* s = o.get()) s->set_active(false);
}

}  // namespace boxbots
