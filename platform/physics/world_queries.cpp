// Overlap queries: the broad phase asked for candidates (allowing for bodies moved since the last
// step), then an exact test against each collider's shape as the scene has it now.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/transform.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/internal/world_math.hpp"

namespace bb {

using namespace physics_detail;

namespace {

struct QueryHit {
  float distance;  // squared centre distance for points, distance for circles
  std::uint64_t serial;
  Collider* collider;
  bool operator<(const QueryHit& o) const { return distance != o.distance ? distance < o.distance : serial < o.serial; }
};

// The query point in the collider's own frame (centred on the shape, axes along its sides).
Vec2 shape_local(const ColliderRecord& c, Vec2 p) {
  const BodyRecord& b = *c.owner;
  const Vec2 in_body = unrotate(b.pose.rot, p - b.pose.position);
  return unrotate(c.geometry.rot, in_body - c.geometry.centre);
}

bool contains(const ColliderRecord& c, Vec2 local) {
  const Geometry& g = c.geometry;
  if (g.kind == ColliderShape::Kind::circle) return glm::dot(local, local) <= g.radius * g.radius;
  return std::fabs(local.x) <= g.half.x && std::fabs(local.y) <= g.half.y;
}

float distance_to(const ColliderRecord& c, Vec2 local) {
  const Geometry& g = c.geometry;
  if (g.kind == ColliderShape::Kind::circle) return std::max(0.0f, glm::length(local) - g.radius);
  const Vec2 outside = glm::max(glm::abs(local) - g.half, Vec2(0.0f));
  return glm::length(outside);
}

std::vector<Collider*> sorted(std::vector<QueryHit>& hits) {
  std::sort(hits.begin(), hits.end());
  std::vector<Collider*> out;
  out.reserve(hits.size());
  for (const QueryHit& h : hits) out.push_back(h.collider);
  return out;
}

}  // namespace

float PhysicsWorld::Impl::extent_of(BodyRecord& b) {
  if (b.extent_stale) {
    b.extent = 0.0f;
    b.layers = 0;
    for (const ColliderRecord* c : b.colliders) {
      b.layers |= 1u << c->layer;
      const Geometry& g = c->geometry;
      const float reach = g.kind == ColliderShape::Kind::circle ? g.radius : glm::length(g.half);
      b.extent = std::max(b.extent, glm::length(g.centre) + reach);
    }
    b.extent_stale = false;
  }
  return b.extent;
}

template <class F>
void PhysicsWorld::Impl::for_candidates(Vec2 lower, Vec2 upper, LayerMask mask, F&& f) {
  struct Callback : b2QueryCallback {
    LayerMask mask;
    F* fn;
    bool ReportFixture(b2Fixture* fixture) override {
      ColliderRecord& c = *record_of_fixture(fixture);
      const Collider& col = *c.collider;
      if ((mask & (1u << layer_of(col.object()))) == 0) return true;
      if (!col.active_and_enabled() || col.object().destroy_pending()) return true;
      (*fn)(c);
      return true;
    }
  } cb;
  cb.mask = mask;
  cb.fn = &f;
  b2AABB box;
  box.lowerBound.Set(lower.x, lower.y);
  box.upperBound.Set(upper.x, upper.y);
  world.QueryAABB(&cb, box);
}

const std::vector<ColliderRecord*>& PhysicsWorld::Impl::candidates(Vec2 lower, Vec2 upper, LayerMask mask) {
  sync_for_query();
  auto gather = [&] {
    scratch.clear();
    for_candidates(lower, upper, mask, [this](ColliderRecord& c) {
      if (!c.owner->pending) scratch.push_back(&c);
    });
    // Bodies moved since the last step are at their new places for queries, while Box2D's tree
    // still files their shapes at the old ones: near ones are asked for with the query box
    // carried along to where Box2D has the body.
    for (BodyRecord* b : pending) {
      const Vec2 near = glm::clamp(b->pose.position, lower, upper) - b->pose.position;
      const float reach = (b->extent_stale ? extent_of(*b) : b->extent) + 2.0f * b2_polygonRadius;
      if (glm::dot(near, near) > reach * reach) continue;
      const b2Transform& xf = b->body->GetTransform();
      const Rot2 sim{xf.q.c, xf.q.s};
      Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
      for (Vec2 corner : {lower, upper, Vec2(lower.x, upper.y), Vec2(upper.x, lower.y)}) {
        const Vec2 in_body = unrotate(b->pose.rot, corner - b->pose.position);
        const Vec2 there = rotate(sim, in_body) + Vec2(xf.p.x, xf.p.y);
        lo = glm::min(lo, there);
        hi = glm::max(hi, there);
      }
      for_candidates(lo, hi, mask, [this, b](ColliderRecord& c) {
        if (c.owner == b) scratch.push_back(&c);
      });
    }
  };
  gather();
  // Blocks near the point that were moved through their transforms since the last sync get
  // their shapes rebuilt before they are tested, then the broad phase is asked again.
  bool moved = false;
  for (ColliderRecord* c : scratch) {
    if (chain_stamp(&c->collider->transform(), &c->owner->object->transform()) != c->chain_stamp) {
      rebuild_fixture(*c);
      moved = true;
    }
  }
  if (moved) gather();
  return scratch;
}

Collider* PhysicsWorld::overlap_point(Vec2 point, LayerMask mask) {
  QueryHit best{0.0f, 0, nullptr};
  for (ColliderRecord* c : impl_->candidates(point, point, mask)) {
    const Vec2 local = shape_local(*c, point);
    if (!contains(*c, local)) continue;
    const QueryHit hit{glm::dot(local, local), c->serial, c->collider};
    if (!best.collider || hit < best) best = hit;
  }
  return best.collider;
}

std::vector<Collider*> PhysicsWorld::overlap_point_all(Vec2 point, LayerMask mask) {
  std::vector<QueryHit> hits;
  for (ColliderRecord* c : impl_->candidates(point, point, mask)) {
    const Vec2 local = shape_local(*c, point);
    if (contains(*c, local)) hits.push_back({glm::dot(local, local), c->serial, c->collider});
  }
  return sorted(hits);
}

std::vector<Collider*> PhysicsWorld::overlap_circle(Vec2 centre, float radius, LayerMask mask) {
  if (!(radius >= 0.0f)) return {};
  std::vector<QueryHit> hits;
  for (ColliderRecord* c : impl_->candidates(centre - Vec2(radius), centre + Vec2(radius), mask)) {
    const float d = distance_to(*c, shape_local(*c, centre));
    if (d <= radius) hits.push_back({d, c->serial, c->collider});
  }
  return sorted(hits);
}

}  // namespace bb
