#pragma once
// What a part template looks like and costs, read from a copy of it that never wakes: the copy
// hangs under an inactive holder in the current scene, so it neither acts, collides, draws nor
// gives a refund when the scene goes. The palette, the ghost and the design's stats read it.

#include <string>

#include "platform/core/core.hpp"

namespace bb {
class SpriteRenderer;
}  // namespace bb

namespace boxbots {

class ScrBox;

// The scene's sample of the template; made on first use.
const bb::SceneObject& part_sample(const bb::Template& part);

// The part component on the sample's root, or null for a template that is no robot part.
const ScrBox* sample_part(const bb::Template& part);
// `point` of the template's part component; 0 for a template that is no robot part.
int part_value(const bb::Template& part);
// The part's name as players read it: its part component's title, "Core" for a core, else the
// object's name (for a sample, the template's name).
std::string part_title(const bb::SceneObject& block);
std::string part_title(const bb::Template& part);

// The sprite renderer on an object itself, and on its first child (null when either is absent).
const bb::SpriteRenderer* own_sprite(const bb::SceneObject& o);
const bb::SpriteRenderer* first_child_sprite(const bb::SceneObject& o);

}  // namespace boxbots
