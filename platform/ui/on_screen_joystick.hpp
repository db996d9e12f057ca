#pragma once
// An on-screen joystick for touch screens, found by name ("Move", "Atk").
//
// A press inside its rectangle takes hold of it; dragging moves the knob (`handle`) with the
// pointer up to the rim; releasing lets go and returns it to rest. The axes are the knob's offset
// from the centre divided by the radius, right and up positive, within the unit circle; the push
// distance is the length of that offset, 0 at rest to 1 at the rim. The radius is `radius` canvas
// units, or half the shorter side of the rectangle when 0. Each joystick follows its own pointer,
// so two can be held at once.

#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "platform/ui/ui_rect.hpp"

namespace bb {

class OnScreenJoystick : public Component,
                         public PointerPressHandler,
                         public PointerDragHandler,
                         public PointerReleaseHandler {
  BB_COMPONENT(OnScreenJoystick)
 public:
  std::string name;
  Ref<UiRect> handle;
  float radius = 0.0f;

  bool held() const { return held_; }
  float horizontal() const { return axes_.x; }
  float vertical() const { return axes_.y; }
  float push_distance() const;

  void on_pointer_press(const PointerInfo& e) override;
  void on_pointer_drag(const PointerInfo& e) override;
  void on_pointer_release(const PointerInfo& e) override;
  void on_enable() override;
  void on_disable() override;
  static void describe(Describe<OnScreenJoystick>& d);

 private:
  void follow(Vec2 screen);
  void let_go();
  bool held_ = false;
  std::int64_t pointer_ = 0;
  Vec2 axes_{0.0f};
};

// The enabled joystick of that name in the current engine, or null.
const OnScreenJoystick* find_joystick(std::string_view name);

}  // namespace bb
