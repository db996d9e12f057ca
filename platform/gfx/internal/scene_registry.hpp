#pragma once
// The drawable components of the thread's scene. Components add themselves when constructed and
// remove themselves when destroyed; whether they draw is decided at draw time (active, enabled,
// layer). Private to platform/gfx.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bb {

class Camera;
class SpriteRenderer;
class ParticleSystem;

struct SceneRegistry {
  std::vector<Camera*> cameras;
  std::vector<SpriteRenderer*> sprites;
  std::vector<ParticleSystem*> particles;
  std::uint64_t next_sequence = 0;  // creation order, the last tie-break when sorting

  template <class T>
  static void remove(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
};

SceneRegistry& scene_registry();

}  // namespace bb
