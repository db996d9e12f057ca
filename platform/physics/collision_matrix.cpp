/*
 * Keeps one bit mask per layer and writes each pair into both rows, so a lookup gives the same
 * answer in either order.
 */
#include "platform/physics/collision_matrix.hpp"

namespace bb {

namespace {
bool in_range(int layer) { return layer >= 0 && layer < max_layers; }
}  // namespace

CollisionMatrix CollisionMatrix::all() {
  CollisionMatrix m;
  m.rows_.fill(all_layers);
  return m;
}

CollisionMatrix CollisionMatrix::none() { return CollisionMatrix{}; }

void CollisionMatrix::set(int a, int b, bool meet) {
  if (!in_range(a) || !in_range(b)) return;
  if (meet) {
    // Setting layers 1 and 3 gives row 1 the bit 8 and row 3 the bit 2.
    rows_[a] |= 1u << b;
    rows_[b] |= 1u << a;
  } else {
    rows_[a] &= ~(1u << b);
    rows_[b] &= ~(1u << a);
  }
}

bool CollisionMatrix::meets(int a, int b) const { return in_range(a) && in_range(b) && (rows_[a] & (1u << b)) != 0; }

LayerMask CollisionMatrix::row(int layer) const { return in_range(layer) ? rows_[layer] : 0u; }

}  // namespace bb
