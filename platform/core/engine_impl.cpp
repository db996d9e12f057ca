/*
 * Loads the layer names and answers lookups on them, and turns delayed destroys that have come due
 * into ordinary ones for the engine.
 */
#include "platform/core/engine_impl.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene_object.hpp"

namespace bb {

void Engine::Impl::load_layers(const std::string& assets_dir) {
  const auto file = std::filesystem::path(assets_dir) / "layers.json";
  if (!std::filesystem::exists(file)) return;
  std::ifstream in(file);
  // Parsing is told not to throw and to accept comments; bad JSON gives a discarded value, which
  // fails the is_object() test below.
  auto doc = nlohmann::json::parse(in, nullptr, false, true);
  if (!doc.is_object() || !doc.contains("layers") || !doc["layers"].is_array() || doc["layers"].size() > max_layers) {
    log_error(file.string() + ": expected {\"layers\": [names...]} with at most 16 names");
    return;
  }
  // Collected aside so that one bad entry leaves the current layers untouched.
  std::vector<std::string> names;
  for (auto& n : doc["layers"]) {
    if (!n.is_string()) {
      log_error(file.string() + ": layer names must be strings");
      return;
    }
    names.push_back(n.get<std::string>());
  }
  if (!names.empty()) layers = std::move(names);
}

int Engine::Impl::layer_index(std::string_view name) const {
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == name) return static_cast<int>(i);
  return -1;
}

const std::string& Engine::Impl::layer_name(int index) const {
  static const std::string none;
  return index >= 0 && static_cast<std::size_t>(index) < layers.size() ? layers[static_cast<std::size_t>(index)] : none;
}

void Engine::Impl::fire_delayed_destroys(Engine& engine, double now) {
  if (delayed_destroys.empty()) return;
  std::vector<DelayedDestroy> due;
  // Entries whose target is already gone are dropped. With now at 12.4, an entry due at 12.5 stays
  // and one due at 12.4 is taken.
  std::erase_if(delayed_destroys, [&](DelayedDestroy& d) {
    if (!d.target) return true;
    if (d.due > now) return false;
    due.push_back(d);
    return true;
  });
  for (auto& d : due)
    if (SceneObject* o = d.target.get()) engine.destroy(*o);
}

}  // namespace bb
