#pragma once
// Configuration of the physics world: the collision matrix and the layers that queries see by
// default. Read from assets/physics.json:
//
//   {
//     "collisions": { "robot": ["robot", "item"], "item": ["projectile"] },
//     "queries_ignore": ["ignore_raycast"]
//   }
//
// "collisions" maps a layer name to the layers it meets; each pair counts both ways, and a pair
// that is listed nowhere does not meet. "queries_ignore" lists the layers left out of the default
// query mask (queries that are given no mask). Both keys are optional: without "collisions" every
// layer meets every layer; without "queries_ignore" queries see every layer. A layer name that is
// not in assets/layers.json is an error, so a typo cannot silently switch collisions off.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/physics/collision_matrix.hpp"

namespace bb {

struct PhysicsSettings {
  CollisionMatrix collisions = CollisionMatrix::all();
  LayerMask default_query_mask = all_layers;

  // Index of a layer name, -1 when unknown. Defaults to the current engine's layers.
  using LayerLookup = std::function<int(std::string_view)>;

  // Null with `error` set when the text is not valid JSON of the shape above.
  static std::optional<PhysicsSettings> parse(std::string_view json, std::string* error,
                                              const LayerLookup& lookup = {});
  static std::optional<PhysicsSettings> load(const std::string& path, std::string* error,
                                             const LayerLookup& lookup = {});
};

}  // namespace bb
