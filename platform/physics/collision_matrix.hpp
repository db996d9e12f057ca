#pragma once
// Which layers meet which. Two colliders touch (push each other and report contacts) only when
// their objects' layers meet; the matrix is symmetric.

#include <array>
#include <cstdint>

#include "platform/core/layers.hpp"

namespace bb {

// One bit per layer index (bit i = layer i). Only the low 16 bits are used.
using LayerMask = std::uint32_t;

inline constexpr LayerMask all_layers = (1u << max_layers) - 1u;

class CollisionMatrix {
 public:
  // Every layer meets every layer.
  static CollisionMatrix all();
  // No layer meets any.
  static CollisionMatrix none();

  // Out-of-range indices are ignored (set) or never meet (meets).
  void set(int a, int b, bool meet);
  bool meets(int a, int b) const;
  // The layers that `layer` meets; 0 for an out-of-range index.
  LayerMask row(int layer) const;

  bool operator==(const CollisionMatrix&) const = default;

 private:
  std::array<LayerMask, max_layers> rows_{};
};

}  // namespace bb
