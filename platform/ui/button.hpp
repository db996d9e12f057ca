#pragma once
// A push button: a click (press and release over it) calls the method bound in the scene file
// ("on_click_target": object path, "on_click_method": method name) and `on_click`, when set from
// code. Nothing happens while it is not interactable.

#include <functional>

#include "platform/ui/method_binding.hpp"
#include "platform/ui/selectable.hpp"

namespace bb {

class Button : public Selectable, public PointerClickHandler {
  BB_COMPONENT(Button)
 public:
  Ref<SceneObject> on_click_target;
  std::string on_click_method;
  std::function<void()> on_click;

  void on_pointer_click(const PointerEventData& e) override;
  // What a click does, for keyboard activation and tests.
  void press();

  static void describe(Describe<Button>& d);
};

}  // namespace bb
