#pragma once
// A push button: a click (press and release over it) calls the method bound in the scene file
// ("on_click_target": object path, "on_click_method": method name) and `on_click`, when set from
// code. Nothing happens while it does not accept input.

#include <functional>

#include "platform/ui/control.hpp"
#include "platform/ui/method_binding.hpp"

namespace bb {

class Button : public Control, public PointerClickHandler {
  BB_COMPONENT(Button)
 public:
  Ref<SceneObject> on_click_target;
  std::string on_click_method;
  std::function<void()> on_click;

  void on_pointer_click(const PointerInfo& e) override;
  // What a click does, for keyboard activation and tests.
  void press();

  static void describe(Describe<Button>& d);
};

}  // namespace bb
