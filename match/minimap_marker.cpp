/*
 * Decides once, at start, whether the dot belongs to the local human's robot and, if so, restyles
 * it.
 */
#include "match/minimap_marker.hpp"

#include "match/player_control.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/gfx/sprite_renderer.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(MinimapMarker);

void MinimapMarker::describe(bb::Describe<MinimapMarker>& d) {
  d.field("own_color", &MinimapMarker::own_color).field("own_size", &MinimapMarker::own_size);
}

void MinimapMarker::start() {
  // Ownership is known from creation on, and never changes during a robot's life.
  const bb::Transform* parent = transform().parent();
  // Only the direct parent is checked, so a dot nested deeper keeps its template's look.
  const Player_Control* robot = parent ? parent->object().get_component<Player_Control>() : nullptr;
  auto* dot = object().get_component<bb::SpriteRenderer>();
  if (!robot || !dot || !robot->is_local_human()) return;
  dot->set_color(own_color);
  dot->set_size(own_size);
  // One step above the template's order, so it covers dots that still have that order.
  dot->set_sorting_order(dot->sorting_order() + 1);
}

}  // namespace boxbots
