#pragma once
// The UI's part in the frame. In the event phase it takes the frame's pointer events from the
// thread's Input and sends them to the controls (see pointer_handlers.hpp), keeps the hover looks,
// and feeds the keyboard to the focused text field; attach it after the window's event pump so it
// sees this frame's events. In the drawing phase, after the cameras and the GUI phase, it draws
// every enabled canvas, lowest sort_order first, each in hierarchy order (later objects on top).

#include <memory>

#include "platform/core/math.hpp"
#include "platform/core/subsystem.hpp"
#include "platform/input/input.hpp"

namespace bb {

class SceneObject;

class UiSystem : public Subsystem {
 public:
  UiSystem();
  ~UiSystem() override;

  void pump_events() override;
  void draw_overlay() override;

  // Sends one pointer event to the controls (pump_events does this for the frame's events).
  void route(const PointerEvent& e);
  // The top-most object under a screen point that catches the pointer: one with a UiRect
  // and a pointer-target graphic or a pointer-handling component; null over nothing.
  SceneObject* hit(Vec2 screen) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bb
