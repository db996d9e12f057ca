// Shot bodies: followed from their transforms, moved by their velocity and swept against the
// other bodies' colliders in each step, outside Box2D. A shot in Box2D is a body and an island of
// its own, re-filed in the broad phase as it flies; here it is a line through a spatial hash of
// the bodies it may meet and an exact test against the few shapes near that line.

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/engine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/internal/world_impl.hpp"
#include "platform/physics/internal/world_math.hpp"

namespace bb {

using namespace physics_detail;

namespace {

constexpr float cell_size = 4.0f;               // units; a step of the fastest shots is well inside one
constexpr std::uint32_t bucket_count = 1024;    // a power of two
constexpr int max_filed_cells = 64;             // a body spanning more is looked at by every shot
constexpr float bound_margin = 0.01f;           // units round a body's bounds, for rounding
constexpr float shape_cell = 2.0f;              // units, in a body's frame
constexpr std::size_t min_gridded_shapes = 12;  // fewer shapes are looked at one by one

// ---- Where along a straight move two shapes overlap. ----

// A set of path fractions t: the moving shape is at its start plus t times the move.
struct Span {
  float lo, hi;
  bool empty() const { return !(lo <= hi); }
};
constexpr Span everywhen{-1e30f, 1e30f};
constexpr Span never{1.0f, 0.0f};

Span both(Span a, Span b) { return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)}; }
Span either(Span a, Span b) {  // the hull; callers join only spans of one convex set
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
}

// Where |s0 + t * ds| <= reach.
Span slab(float s0, float ds, float reach) {
  if (ds == 0.0f) return std::fabs(s0) <= reach ? everywhen : never;
  const float a = (-reach - s0) / ds, b = (reach - s0) / ds;
  return a < b ? Span{a, b} : Span{b, a};
}

// A point from p moving by d, against a box centred on the origin along the axes.
Span point_in_box(Vec2 p, Vec2 d, Vec2 half) { return both(slab(p.x, d.x, half.x), slab(p.y, d.y, half.y)); }

Span point_in_circle(Vec2 p, Vec2 d, Vec2 centre, float radius) {
  const Vec2 q = p - centre;
  const float a = glm::dot(d, d), c = glm::dot(q, q) - radius * radius;
  if (a == 0.0f) return c <= 0.0f ? everywhen : never;
  const float b = glm::dot(q, d);
  const float disc = b * b - a * c;
  if (disc < 0.0f) return never;
  const float root = std::sqrt(disc);
  return {(-b - root) / a, (-b + root) / a};
}

// Against the box grown by `radius` all round (with rounded corners): where a circle of that
// radius centred on the point overlaps the box.
Span point_in_rounded_box(Vec2 p, Vec2 d, Vec2 half, float radius) {
  Span s = either(point_in_box(p, d, {half.x + radius, half.y}), point_in_box(p, d, {half.x, half.y + radius}));
  for (Vec2 corner : {half, Vec2(-half.x, half.y), -half, Vec2(half.x, -half.y)})
    s = either(s, point_in_circle(p, d, corner, radius));
  return s;
}

// Turn a relative to b.
Rot2 relative(Rot2 a, Rot2 b) { return {a.c * b.c + a.s * b.s, a.s * b.c - a.c * b.s}; }

// The moving shape starts centred on p, turned by r, and moves by d; the still one is centred on
// the origin along the axes. Closed shapes: touching counts.
Span overlap_span(const Geometry& moving, Vec2 p, Vec2 d, Rot2 r, const Geometry& still) {
  using Kind = ColliderShape::Kind;
  if (moving.kind == Kind::circle && still.kind == Kind::circle)
    return point_in_circle(p, d, Vec2(0.0f), moving.radius + still.radius);
  if (moving.kind == Kind::circle) return point_in_rounded_box(p, d, still.half, moving.radius);
  if (still.kind == Kind::circle)  // the still circle's centre as seen from the moving box
    return point_in_rounded_box(unrotate(r, -p), unrotate(r, -d), moving.half, still.radius);
  // A box moving in a straight line past another, neither turning, overlaps it exactly where no
  // side's normal of either separates them.
  const Vec2 u(r.c, r.s), w(-r.s, r.c);
  Span s = everywhen;
  for (Vec2 n : {Vec2(1.0f, 0.0f), Vec2(0.0f, 1.0f), u, w}) {
    const float reach = moving.half.x * std::fabs(glm::dot(u, n)) + moving.half.y * std::fabs(glm::dot(w, n)) +
                        still.half.x * std::fabs(n.x) + still.half.y * std::fabs(n.y);
    s = both(s, slab(glm::dot(p, n), glm::dot(d, n), reach));
    if (s.empty()) break;
  }
  return s;
}

// Half the width and height of the box that holds a shape, in the frame its centre is given in.
Vec2 half_bounds(const Geometry& g) {
  if (g.kind == ColliderShape::Kind::circle) return Vec2(g.radius);
  return {std::fabs(g.rot.c) * g.half.x + std::fabs(g.rot.s) * g.half.y,
          std::fabs(g.rot.s) * g.half.x + std::fabs(g.rot.c) * g.half.y};
}

float reach_of(const Geometry& g) { return g.kind == ColliderShape::Kind::circle ? g.radius : glm::length(g.half); }

// ---- The spatial hash of the bodies shots may meet. ----

inline int cell_of(float v) {
  const float f = std::min(1.0e6f, std::max(-1.0e6f, v * (1.0f / cell_size)));  // NaN: the low end
  const int i = static_cast<int>(f);  // towards zero; the floor is one less below a negative fraction
  return i - (f < static_cast<float>(i) ? 1 : 0);
}

inline std::uint32_t bucket_of(int cx, int cy) {
  return (static_cast<std::uint32_t>(cx) * 73856093u ^ static_cast<std::uint32_t>(cy) * 19349663u) & (bucket_count - 1);
}

using CellRange = ShotScratch::CellRange;
inline CellRange cells_of(Vec2 lower, Vec2 upper) {
  return {cell_of(lower.x), cell_of(lower.y), cell_of(upper.x), cell_of(upper.y)};
}

bool disjoint(Vec2 lo_a, Vec2 hi_a, Vec2 lo_b, Vec2 hi_b) {
  return hi_a.x < lo_b.x || hi_b.x < lo_a.x || hi_a.y < lo_b.y || hi_b.y < lo_a.y;
}

}  // namespace

// Whether game code changed anything of the shot's object since the last step.
inline bool shot_touched(const ShotSlot& s) {
  const SceneObject& o = s.transform->object();
  return o.destroy_pending() || layer_of(o) != s.object_layer || chain_stamp(s.transform, nullptr) != s.chain_stamp;
}

// Brings a shot up to date with its object: gone when the object is being destroyed (the last
// slot then takes this one's place: false), put where game code moved it (a move through the
// transform is a jump, not swept).
bool PhysicsWorld::Impl::follow_shot(ShotSlot& s) {
  const SceneObject& o = s.transform->object();
  if (o.destroy_pending()) {
    destroy_body(*s.body);
    return false;
  }
  if (const int layer = layer_of(o); layer != s.object_layer) {
    s.object_layer = layer;
    for (ColliderRecord* c : s.body->colliders)
      if (c->swept) c->layer = layer;
    bounds_changed(*s.body);
  }
  const unsigned stamp = chain_stamp(s.transform, nullptr);
  if (stamp == s.chain_stamp) return true;
  const Pose p = world_pose(*s.transform);
  s.position = p.position;
  s.rot = p.rot;
  s.chain_stamp = stamp;
  BodyRecord& b = *s.body;
  if (const Vec2 scale = xy(s.transform->lossy_scale()); scale != b.scale) {
    b.scale = scale;
    for (ColliderRecord* c : b.colliders) rebuild_fixture(*c);  // shapes scale with the body
  }
  return true;
}

const ShapeGrid& PhysicsWorld::Impl::shapes_of(BodyRecord& b) {
  if (!b.shapes_stale) return b.shapes;
  b.shapes_stale = false;
  ShapeGrid& grid = b.shapes;
  std::vector<ShapeBounds>& unfiled = shot_scratch.unfiled_shapes;
  unfiled.clear();
  Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  grid.largest_half = Vec2(0.0f);
  grid.lower = Vec2(std::numeric_limits<float>::max());
  grid.upper = Vec2(std::numeric_limits<float>::lowest());
  for (ColliderRecord* c : b.colliders) {
    const Vec2 half = half_bounds(c->geometry);
    unfiled.push_back({c->geometry.centre - half, c->geometry.centre + half, 1u << c->layer, c});
    lo = glm::min(lo, c->geometry.centre);
    hi = glm::max(hi, c->geometry.centre);
    grid.largest_half = glm::max(grid.largest_half, half);
    grid.lower = glm::min(grid.lower, c->geometry.centre - half);
    grid.upper = glm::max(grid.upper, c->geometry.centre + half);
  }
  // Cells of about a block's size, no more than 32 a side; one cell for a body of few shapes.
  grid.origin = unfiled.empty() ? Vec2(0.0f) : lo;
  const Vec2 span = unfiled.empty() ? Vec2(0.0f) : hi - lo;
  const bool one_cell = unfiled.size() < min_gridded_shapes;
  grid.cell = one_cell ? std::max({shape_cell, span.x, span.y})
                       : std::max({shape_cell, span.x / 32.0f, span.y / 32.0f});
  grid.nx = one_cell ? 1 : static_cast<int>(span.x / grid.cell) + 1;
  grid.ny = one_cell ? 1 : static_cast<int>(span.y / grid.cell) + 1;
  auto cell_index = [&](const ShapeBounds& sb) {
    const Vec2 at = (0.5f * (sb.lower + sb.upper) - grid.origin) / grid.cell;
    const int x = std::clamp(static_cast<int>(at.x), 0, grid.nx - 1);
    const int y = std::clamp(static_cast<int>(at.y), 0, grid.ny - 1);
    return static_cast<std::size_t>(y * grid.nx + x);
  };
  grid.cell_start.assign(static_cast<std::size_t>(grid.nx * grid.ny) + 1, 0);
  for (const ShapeBounds& sb : unfiled) ++grid.cell_start[cell_index(sb) + 1];
  for (std::size_t i = 1; i < grid.cell_start.size(); ++i) grid.cell_start[i] += grid.cell_start[i - 1];
  grid.shapes.resize(unfiled.size());
  std::vector<std::uint32_t> fill(grid.cell_start.begin(), grid.cell_start.end() - 1);
  for (const ShapeBounds& sb : unfiled) grid.shapes[fill[cell_index(sb)]++] = sb;
  return grid;
}

void PhysicsWorld::Impl::refresh(ShotSlot& s) {
  BodyRecord& b = *s.body;
  s.reach = extent_of(b) + bound_margin;
  s.layers = b.layers;
  s.meets = 0;
  for (int layer = 0; layer < max_layers; ++layer)
    if (s.layers & (1u << layer)) s.meets |= settings.collisions.row(layer);
  s.damping = b.rigid->linear_damping_;
  s.stale = false;
}

// Files every body in the simulation with a collider on a wanted layer (and, when shots may meet
// each other, every shot along its coming move) by the cells its bounds cover.
void PhysicsWorld::Impl::file_targets(LayerMask wanted, bool with_shots) {
  ShotScratch& k = shot_scratch;
  k.targets.clear();
  k.everywhere.clear();
  for (BodyRecord* b : live) {
    if (b->colliders.empty()) continue;
    if (b->extent_stale) extent_of(*b);
    if ((b->layers & wanted) == 0) continue;
    // The box that holds the body's shapes where the body is now.
    const ShapeGrid& grid = shapes_of(*b);
    const Vec2 centre = 0.5f * (grid.lower + grid.upper), half = 0.5f * (grid.upper - grid.lower);
    const Rot2 r = b->pose.rot;
    const Vec2 at = b->pose.position + rotate(r, centre);
    const Vec2 reach = Vec2(std::fabs(r.c) * half.x + std::fabs(r.s) * half.y,
                            std::fabs(r.s) * half.x + std::fabs(r.c) * half.y) +
                       Vec2(bound_margin);
    k.targets.push_back({b, at - reach, at + reach, b->layers, {}});
  }
  if (with_shots) {
    for (const ShotSlot& s : shots) {
      if ((s.layers & wanted) == 0) continue;
      const Vec2 to = s.position + s.move;
      k.targets.push_back(
          {s.body, glm::min(s.position, to) - s.reach, glm::max(s.position, to) + s.reach, s.layers, {}});
    }
  }
  // Counted into runs by bucket, then filled.
  k.bucket_start.assign(bucket_count + 1, 0);
  const auto n = static_cast<std::uint32_t>(k.targets.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    ShotScratch::Target& t = k.targets[i];
    t.cells = cells_of(t.lower, t.upper);
    if (t.cells.count() > max_filed_cells) {
      k.everywhere.push_back(i);
      continue;
    }
    for (int y = t.cells.y0; y <= t.cells.y1; ++y)
      for (int x = t.cells.x0; x <= t.cells.x1; ++x) ++k.bucket_start[bucket_of(x, y) + 1];
  }
  for (std::uint32_t i = 0; i < bucket_count; ++i) k.bucket_start[i + 1] += k.bucket_start[i];
  k.filed.resize(k.bucket_start[bucket_count]);
  k.fill.assign(k.bucket_start.begin(), k.bucket_start.end() - 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    const ShotScratch::Target& t = k.targets[i];
    if (t.cells.count() > max_filed_cells) continue;
    for (int y = t.cells.y0; y <= t.cells.y1; ++y)
      for (int x = t.cells.x0; x <= t.cells.x1; ++x)
        k.filed[k.fill[bucket_of(x, y)]++] = {t.lower, t.upper, t.layers, i};
  }
}

// The filed bodies whose bounds meet the shot's path and that carry a layer it meets.
void PhysicsWorld::Impl::gather_near(const ShotSlot& s, Vec2 lower, Vec2 upper, const CellRange& r) {
  ShotScratch& k = shot_scratch;
  k.near.clear();
  ++k.stamp;
  auto visit = [&](std::uint32_t i) {
    BodyRecord& o = *k.targets[i].body;
    if (&o == s.body || o.sweep_stamp == k.stamp) return;
    o.sweep_stamp = k.stamp;
    k.near.push_back(i);
  };
  if (r.x0 == r.x1 && r.y0 == r.y1 && k.everywhere.empty()) {  // the usual case: one cell
    const std::uint32_t bucket = bucket_of(r.x0, r.y0);
    for (std::uint32_t j = k.bucket_start[bucket], end = k.bucket_start[bucket + 1]; j < end; ++j) {
      const ShotScratch::Filed& f = k.filed[j];
      if (!disjoint(lower, upper, f.lower, f.upper) && (f.layers & s.meets) != 0) visit(f.target);
    }
    return;
  }
  if (r.count() > max_filed_cells) {
    for (std::uint32_t i = 0; i < k.targets.size(); ++i) {
      const ShotScratch::Target& t = k.targets[i];
      if (!disjoint(lower, upper, t.lower, t.upper) && (t.layers & s.meets) != 0) visit(i);
    }
    return;
  }
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x) {
      const std::uint32_t bucket = bucket_of(x, y);
      for (std::uint32_t j = k.bucket_start[bucket], end = k.bucket_start[bucket + 1]; j < end; ++j) {
        const ShotScratch::Filed& f = k.filed[j];
        if (!disjoint(lower, upper, f.lower, f.upper) && (f.layers & s.meets) != 0) visit(f.target);
      }
    }
  for (std::uint32_t i : k.everywhere) {
    const ShotScratch::Target& t = k.targets[i];
    if (!disjoint(lower, upper, t.lower, t.upper) && (t.layers & s.meets) != 0) visit(i);
  }
}

// Sweeps one collider of a shot along the shot's move against the bodies near it: contacts that
// begin go to the step's hits, and what it overlaps at the end becomes its `touching`. The step's
// sync has just taken inactive and destroyed objects out, and no game code has run since.
void PhysicsWorld::Impl::sweep_collider(const ShotSlot& s, ColliderRecord& c) {
  ShotScratch& k = shot_scratch;
  const Geometry& g = c.geometry;
  const Vec2 start = s.position + rotate(s.rot, g.centre);
  const Rot2 turn = g.rot.c == 1.0f && g.rot.s == 0.0f ? s.rot : compose(s.rot, g.rot);
  const LayerMask mask = settings.collisions.row(c.layer);
  const float reach = reach_of(g);
  k.touching.clear();
  for (std::uint32_t i : k.near) {
    BodyRecord& o = *k.targets[i].body;
    // In the other body's frame; another shot's own move is taken off this one's.
    const ShotSlot* other_shot = o.shot ? &shots[o.live_index] : nullptr;
    const Vec2 there = other_shot ? other_shot->position : o.pose.position;
    const Rot2 there_rot = other_shot ? other_shot->rot : o.pose.rot;
    const Vec2 move = unrotate(there_rot, other_shot ? s.move - other_shot->move : s.move);
    const Vec2 from = unrotate(there_rot, start - there);
    const Rot2 turn_there = relative(turn, there_rot);
    const Vec2 lo = glm::min(from, from + move) - Vec2(reach), hi = glm::max(from, from + move) + Vec2(reach);
    const ShapeGrid& grid = shapes_of(o);
    // The cells whose shapes can reach the path's bounds.
    const Vec2 near_lo = (lo - grid.largest_half - grid.origin) / grid.cell;
    const Vec2 near_hi = (hi + grid.largest_half - grid.origin) / grid.cell;
    if (!(near_hi.x >= 0.0f && near_hi.y >= 0.0f && near_lo.x < float(grid.nx) && near_lo.y < float(grid.ny))) continue;
    const int x0 = static_cast<int>(std::max(near_lo.x, 0.0f));
    const int x1 = static_cast<int>(std::min(near_hi.x, float(grid.nx - 1)));
    const int y0 = static_cast<int>(std::max(near_lo.y, 0.0f));
    const int y1 = static_cast<int>(std::min(near_hi.y, float(grid.ny - 1)));
    // A row's cells are one run of `shapes`.
    for (int y = y0; y <= y1; ++y) {
      const std::uint32_t first = grid.cell_start[std::size_t(y * grid.nx + x0)];
      const std::uint32_t last = grid.cell_start[std::size_t(y * grid.nx + x1) + 1];
      for (std::uint32_t j = first; j < last; ++j) {
        const ShapeBounds& shape = grid.shapes[j];
        if ((mask & shape.layer) == 0 || disjoint(lo, hi, shape.lower, shape.upper)) continue;
        ColliderRecord* oc = shape.collider;
        if (other_shot && oc->serial < c.serial) continue;  // a pair of shots is swept once, by the older
        const Geometry& og = oc->geometry;
        const Span span = both(overlap_span(g, unrotate(og.rot, from - og.centre), unrotate(og.rot, move),
                                            relative(turn_there, og.rot), og),
                               Span{0.0f, 1.0f});
        if (span.empty()) continue;
        if (span.hi >= 1.0f) k.touching.push_back(oc->serial);
        if (std::find(c.touching.begin(), c.touching.end(), oc->serial) == c.touching.end())
          k.hits.push_back({span.lo, c.serial, oc->serial, c.collider, oc->collider});
      }
    }
  }
  c.touching.assign(k.touching.begin(), k.touching.end());
}

// Shots usually sit under one holder at the origin (`plain`): their local positions then take the
// move as it is; under any other parent the world position is set.
void PhysicsWorld::Impl::move_shot(ShotSlot& s, bool plain) {
  if (s.move == Vec2(0.0f)) return;
  s.position += s.move;
  Transform& t = *s.transform;
  if (plain)
    t.set_local_position(t.local_position() + Vec3(s.move, 0.0f));
  else
    t.set_position(Vec3(s.position, t.position().z));
  ++s.chain_stamp;  // one more version of its own transform; follow_shot brought it up to date
}

void PhysicsWorld::Impl::step_shots() {
  if (shots.empty()) return;
  ShotScratch& k = shot_scratch;
  k.hits.clear();
  const float h = TimeState::fixed_delta;
  LayerMask wanted = 0, shot_layers = 0;
  for (std::size_t i = 0; i < shots.size();) {
    ShotSlot& s = shots[i];
    if (shot_touched(s) && !follow_shot(s)) continue;
    ++i;
    if (s.stale) refresh(s);
    if (s.damping > 0.0f) s.velocity *= 1.0f / (1.0f + h * s.damping);
    s.move = h * s.velocity;
    wanted |= s.meets;
    shot_layers |= s.layers;
  }
  file_targets(wanted, (wanted & shot_layers) != 0);
  for (ShotSlot& s : shots) {
    const Vec2 to = s.position + s.move;
    const Vec2 lower = glm::min(s.position, to) - Vec2(s.reach), upper = glm::max(s.position, to) + Vec2(s.reach);
    const CellRange r = cells_of(lower, upper);
    // Most shots are in one cell that holds nothing, and were touching nothing.
    if (!s.touching && r.x0 == r.x1 && r.y0 == r.y1 && k.everywhere.empty()) {
      const std::uint32_t bucket = bucket_of(r.x0, r.y0);
      if (k.bucket_start[bucket] == k.bucket_start[bucket + 1]) continue;
    }
    gather_near(s, lower, upper, r);
    if (k.near.empty() && !s.touching) continue;
    s.touching = false;
    for (ColliderRecord* c : s.body->colliders) {
      sweep_collider(s, *c);
      s.touching |= !c->touching.empty();
    }
  }
  const Transform* parent = nullptr;  // the holder's placement, looked up once
  bool plain = true;
  for (ShotSlot& s : shots) {
    if (s.transform->parent() != parent) {
      parent = s.transform->parent();
      plain = !parent || (parent->position() == Vec3(0.0f) && parent->rotation() == identity_rotation() &&
                          parent->lossy_scale() == Vec3(1.0f));
    }
    move_shot(s, plain);
  }
  // After the simulation's own contacts, in the order along the paths.
  std::sort(k.hits.begin(), k.hits.end());
  for (const ShotScratch::Hit& hit : k.hits) contacts.push_back({hit.other, hit.shot});
}

}  // namespace bb
