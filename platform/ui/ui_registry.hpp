#pragma once
// Internal: what the UI keeps per engine (Registry::local): the enabled canvases, joysticks and
// modals in the order they were enabled, the focused text field, and the reserved bottom strip.
// List entries are weak, so an object removed without a last call leaves no dangling one.

#include <algorithm>
#include <vector>

#include "platform/core/ref.hpp"
#include "platform/core/registry.hpp"

namespace bb {
class Canvas;
class Modal;
class OnScreenJoystick;
class TextInput;
}  // namespace bb

namespace bb::detail {

struct UiState {
  std::vector<Ref<Canvas>> canvases;
  std::vector<Ref<OnScreenJoystick>> joysticks;
  std::vector<Ref<Modal>> modals;
  Ref<TextInput> focused;
  bool keyboard_requested = false;
  float bottom_strip = 0.0f;  // pixels
};

// The current engine's.
inline UiState& ui_state() { return engine_local<UiState>(); }

inline std::vector<Ref<Canvas>>& enabled_canvases() { return ui_state().canvases; }
inline std::vector<Ref<OnScreenJoystick>>& enabled_joysticks() { return ui_state().joysticks; }

template <class T>
void register_in(std::vector<Ref<T>>& list, T* item) {
  std::erase_if(list, [item](const Ref<T>& r) { return !r || r.get() == item; });
  list.emplace_back(item);
}

template <class T>
void unregister_from(std::vector<Ref<T>>& list, T* item) {
  std::erase_if(list, [item](const Ref<T>& r) { return !r || r.get() == item; });
}

}  // namespace bb::detail
