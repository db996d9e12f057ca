#pragma once
// Internal: the enabled canvases and joysticks of the calling thread's engine, in the order they
// were enabled. Entries are weak, so an object removed without a last call leaves no dangling one.

#include <algorithm>
#include <vector>

#include "platform/core/ref.hpp"

namespace bb {
class Canvas;
class OnScreenJoystick;
}  // namespace bb

namespace bb::detail {

std::vector<Ref<Canvas>>& enabled_canvases();
std::vector<Ref<OnScreenJoystick>>& enabled_joysticks();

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
