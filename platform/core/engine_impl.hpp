#pragma once
// Internal to the core: the engine's private state that the public header hides.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/template.hpp"
#include "platform/core/template_data.hpp"

namespace bb {

struct Engine::Impl {
  Engine* previous = nullptr;  // the thread's engine before this one

  // Instantiation in progress: components added meanwhile wake up only once the whole tree is
  // built and its references are resolved.
  int building = 0;
  std::vector<Component*> built;

  std::vector<Component*> component_queue;  // components destroyed on their own
  struct DelayedDestroy {
    Ref<SceneObject> target;
    double due;
  };
  std::vector<DelayedDestroy> delayed_destroys;

  std::map<std::string, std::unique_ptr<Template>, std::less<>> templates;  // null: failed to load
  std::vector<std::string> loading;  // templates being loaded, to catch self-inclusion
  // Root objects of scene files read as templates, by "scene/object"; null: failed to load.
  std::map<std::string, std::unique_ptr<Template>, std::less<>> scene_objects;

  std::vector<std::string> layers{"default"};

  void load_layers(const std::string& assets_dir);
  int layer_index(std::string_view name) const;
  const std::string& layer_name(int index) const;
  void fire_delayed_destroys(Engine& engine, double now);
};

// A nested template instance whose references resolve against its own root.
struct Engine::DeferredRoot {
  SceneObject* root = nullptr;
  FieldSource::Context ctx;
  std::string file;
};

// Resource paths name files under assets/: letters, digits, '_', '-', ' ' and '.', in segments
// separated by '/'; no empty, "." or ".." segment, so a path never leaves its folder.
bool valid_resource_path(std::string_view path);

}  // namespace bb
