#pragma once
// FirstMatchHint (on the match HUD): the first time a player's robot enters a match, a small panel
// says how to drive, aim, fire and rebuild, with the keys as they are bound (or, with touch
// controls, what each stick does, beside labels that point at the sticks), and how blocks hold
// together. GOT IT (`dismiss`) closes it; it also goes when the robot does. Shown on the first
// match only: "first_match_hint_shown" = 1 is stored when it is first shown.

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/ref.hpp"

namespace boxbots {

class FirstMatchHint : public bb::Component {
  BB_COMPONENT(FirstMatchHint)

 public:
  static void describe(bb::Describe<FirstMatchHint>& d);

  bb::Ref<bb::SceneObject> panel;      // the hint's panel, hidden until shown
  bb::Ref<bb::SceneObject> txt_lines;  // the Text of its lines
  bb::Ref<bb::SceneObject> mark_move;  // touch only: the label pointing at the "Move" stick
  bb::Ref<bb::SceneObject> mark_atk;   // touch only: the label pointing at the "Atk" stick

  bool showing() const { return showing_; }
  // The hint's lines for keyboard and pointer, or for touch controls.
  static std::string lines(bool touch);

  void dismiss();  // the GOT IT button

  void update() override;

 private:
  void show(bool touch);
  bool decided_ = false;  // shown or passed over, for this scene
  bool showing_ = false;
};

}  // namespace boxbots
