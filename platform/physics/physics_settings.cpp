/*
 * Turns JSON text into physics settings, stopping at the first problem found. load reads the whole
 * file and hands its text to parse, which starts from the defaults and then replaces the matrix or
 * narrows the query mask, key by key. Both report failure through one helper, so a caller gets
 * complete settings or null, never half-filled ones.
 */
#include "platform/physics/physics_settings.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace bb {

namespace {

// A null `error` is allowed: the message is dropped.
std::optional<PhysicsSettings> fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

std::optional<PhysicsSettings> PhysicsSettings::parse(std::string_view text, std::string* error,
                                                      const LayerLookup& lookup) {
  const LayerLookup find = lookup ? lookup : LayerLookup([](std::string_view n) { return layer_index(n); });
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // test catches.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail(error, "physics settings: not a JSON object");

  auto layer_of = [&](const nlohmann::json& name, int& out) -> bool {
    if (!name.is_string()) return false;
    out = find(name.get<std::string>());
    // The shifts by layer index further down rely on this range.
    return out >= 0 && out < max_layers;
  };

  PhysicsSettings s;
  if (auto it = doc.find("collisions"); it != doc.end()) {
    if (!it->is_object()) return fail(error, "physics settings: \"collisions\" must be an object");
    // The default lets every pair meet, so it is emptied before pairs are added; an empty
    // "collisions" object therefore leaves no layers meeting.
    s.collisions = CollisionMatrix::none();
    for (const auto& [name, partners] : it->items()) {
      int a = -1;
      if (!layer_of(nlohmann::json(name), a)) return fail(error, "physics settings: unknown layer \"" + name + "\"");
      if (!partners.is_array()) return fail(error, "physics settings: layers met by \"" + name + "\" must be a list");
      for (const auto& p : partners) {
        int b = -1;
        if (!layer_of(p, b))
          return fail(error, "physics settings: unknown layer " + p.dump() + " met by \"" + name + "\"");
        s.collisions.set(a, b, true);
      }
    }
  }
  if (auto it = doc.find("queries_ignore"); it != doc.end()) {
    if (!it->is_array()) return fail(error, "physics settings: \"queries_ignore\" must be a list");
    for (const auto& n : *it) {
      int layer = -1;
      if (!layer_of(n, layer))
        return fail(error, "physics settings: unknown layer " + n.dump() + " in \"queries_ignore\"");
      // Layer 2 clears the bit 4; naming a layer twice changes nothing more.
      s.default_query_mask &= ~(1u << layer);
    }
  }
  return s;
}

std::optional<PhysicsSettings> PhysicsSettings::load(const std::string& path, std::string* error,
                                                     const LayerLookup& lookup) {
  std::ifstream in(path);
  if (!in) return fail(error, "physics settings: cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str(), error, lookup);
}

}  // namespace bb
