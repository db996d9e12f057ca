#pragma once
// Point and circle queries against the thread's physics world.
//
// What is found: active, enabled colliders whose objects are not being destroyed and whose
// object's layer is in the mask. Inactive objects are never found, nor are the colliders of shot
// bodies (rigid_body.hpp), which live outside the simulation.
//
// Boundaries: shapes are closed. A point exactly on a box's edge or corner, or at exactly the
// radius from a circle's centre, is inside. Box edges are exact when the box's world rotation is
// a multiple of 90 degrees (rotations within 1e-5 of a quarter turn are taken as exact), so on a
// grid of unit cells a cell edge belongs to both cells it separates and a cell centre one unit
// from a block's centre is found whatever quarter turn the block has.
//
// Order: when several colliders qualify, the nearest comes first; point queries measure to each
// collider's centre, circle queries to its nearest point (0 inside). Ties go to the collider that
// joined the world first.
//
// With no physics world on the thread every query finds nothing.

#include <vector>

#include "platform/core/math.hpp"
#include "platform/physics/collision_matrix.hpp"

namespace bb {

class Collider;

// The one collider containing the point (the nearest by centre when several do), or null.
Collider* overlap_point(Vec2 point, LayerMask mask);
// Every collider containing the point, under the default query mask (every layer but those the
// physics settings leave out of queries) or under the given mask.
std::vector<Collider*> overlap_point_all(Vec2 point);
std::vector<Collider*> overlap_point_all(Vec2 point, LayerMask mask);
// Every collider with a point within `radius` of `centre`, nearest first.
std::vector<Collider*> overlap_circle(Vec2 centre, float radius, LayerMask mask);
// The mask used by queries that are given none.
LayerMask default_query_mask();

}  // namespace bb
