// The game's face of the engine: forwards to the thread's current engine.

#include "platform/core/world.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/random.hpp"
#include "platform/core/time.hpp"

namespace bb {

// The name is taken by value and moved on, which spares a second copy of the string.
SceneObject& create_object(std::string name, Transform* parent) {
  return Engine::current().create_object(std::move(name), parent);
}
const Template* load_template(std::string_view path) { return Engine::current().load_template(path); }
const Template* load_scene_object(std::string_view scene, std::string_view name) {
  return Engine::current().load_scene_object(scene, name);
}
SceneObject& instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent) {
  return Engine::current().instantiate(t, position, rotation, parent);
}
void destroy(SceneObject& o, float delay) { Engine::current().destroy(o, delay); }
void destroy(Component& c) { Engine::current().destroy(c); }
void keep_across_scenes(SceneObject& o) { Engine::current().keep_across_scenes(o); }
SceneObject* find_with_tag(std::string_view tag) { return Engine::current().find_with_tag(tag); }
std::vector<SceneObject*> find_all_with_tag(std::string_view tag) { return Engine::current().find_all_with_tag(tag); }
SceneObject* find_object(std::string_view path) { return Engine::current().find_object(path); }
void load_scene(std::string_view name) { Engine::current().load_scene(name); }
bool scene_exists(std::string_view name) { return Engine::current().scene_exists(name); }
const std::string& scene_name() { return Engine::current().scene_name(); }
void quit() { Engine::current().request_quit(); }

// delta_time() reads through here on every call, so it follows whichever engine is current on the
// thread, and gives the fixed 0.02 seconds while in_fixed_step is set.
const TimeState& time() { return Engine::current().clock(); }
Random& random() { return Engine::current().rng(); }

// layer_mask relies on a negative result to mean that there is no such layer.
int layer_index(std::string_view name) { return Engine::current().layer_index(name); }
const std::string& layer_name(int index) { return Engine::current().layer_name(index); }
// Sets one bit per layer index: names at indices 3 and 5 give 8 | 32 = 40. Names with a negative
// index are left out without a report, repeated names change nothing, and an empty list gives 0.
// An index has to be below the bit width of unsigned for the shift to be defined.
unsigned layer_mask(std::initializer_list<std::string_view> names) {
  unsigned mask = 0;
  for (auto n : names)
    if (int i = layer_index(n); i >= 0) mask |= 1u << i;
  return mask;
}

}  // namespace bb
