#pragma once
// ActionCaption: a caption that names the key bound to a game action (KeyBindings), so that a
// rebound key reads right: the Text beside it shows `format` with "{key}" replaced by the key's
// label ("REBUILD  [F]"). On phones, where no key is pressed, it shows `touch_text` instead.

#include <string>

#include "platform/core/component.hpp"

namespace boxbots {

class ActionCaption : public bb::Component {
  BB_COMPONENT(ActionCaption)

 public:
  static void describe(bb::Describe<ActionCaption>& d);

  std::string action;      // "rebuild", "scoreboard", ...
  std::string format;      // "{key}" stands for the bound key
  std::string touch_text;  // on phones

  // The caption for the current bindings and platform.
  std::string caption() const;

  void update() override;
};

}  // namespace boxbots
