/*
 * Forwards each free query to the thread's current physics world, looked up afresh on every call,
 * so no pointer here can outlive a world. Where there is none, the caller gets null or an empty
 * list.
 */
#include "platform/physics/queries.hpp"

#include "platform/physics/physics_world.hpp"

namespace bb {

Collider* overlap_point(Vec2 point, LayerMask mask) {
  PhysicsWorld* w = PhysicsWorld::current_or_null();
  return w ? w->overlap_point(point, mask) : nullptr;
}

std::vector<Collider*> overlap_point_all(Vec2 point) { return overlap_point_all(point, default_query_mask()); }

std::vector<Collider*> overlap_point_all(Vec2 point, LayerMask mask) {
  PhysicsWorld* w = PhysicsWorld::current_or_null();
  return w ? w->overlap_point_all(point, mask) : std::vector<Collider*>{};
}

std::vector<Collider*> overlap_circle(Vec2 centre, float radius, LayerMask mask) {
  PhysicsWorld* w = PhysicsWorld::current_or_null();
  return w ? w->overlap_circle(centre, radius, mask) : std::vector<Collider*>{};
}

// Without a world there are no settings to leave layers out, so the mask stays full.
LayerMask default_query_mask() {
  PhysicsWorld* w = PhysicsWorld::current_or_null();
  return w ? w->default_query_mask() : all_layers;
}

}  // namespace bb
