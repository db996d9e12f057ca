#pragma once
// What a component implements to receive pointer events from the UI. A component of any kind on
// an object under a canvas (with a UiRect) can take part: the UI sends each event to the
// nearest object, from the top-most one under the pointer up through its parents, that has a
// component implementing the event's interface, and to every such component on that object.
//
// Press and drag: the object that took the press gets the drags and the release of that pointer,
// wherever the pointer goes. Click: a release over the same object that took the press.

#include <cstdint>

#include "platform/core/math.hpp"

namespace bb {

struct PointerInfo {
  std::int64_t pointer_id = -1;  // the mouse is -1, fingers are 0 and up
  Vec2 position{0.0f};           // screen pixels from the top-left
  Vec2 press_position{0.0f};     // where this pointer was pressed
  Vec2 delta{0.0f};              // movement since the previous event of this pointer, pixels
};

class PointerPressHandler {
 public:
  virtual void on_pointer_press(const PointerInfo& e) = 0;

 protected:
  ~PointerPressHandler() = default;
};

class PointerDragHandler {
 public:
  virtual void on_pointer_drag(const PointerInfo& e) = 0;

 protected:
  ~PointerDragHandler() = default;
};

class PointerReleaseHandler {
 public:
  virtual void on_pointer_release(const PointerInfo& e) = 0;

 protected:
  ~PointerReleaseHandler() = default;
};

class PointerClickHandler {
 public:
  virtual void on_pointer_click(const PointerInfo& e) = 0;

 protected:
  ~PointerClickHandler() = default;
};

}  // namespace bb
