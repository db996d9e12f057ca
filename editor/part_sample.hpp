#pragma once
// What a part template looks like and costs, read from a copy of it that never wakes: the copy
// hangs under an inactive holder in the current scene, so it neither acts, collides, draws nor
// gives a refund when the scene goes. The palette, the ghost and the design's stats read it.

#include <string>

#include "platform/core/core.hpp"

namespace boxbots {
class ScrBox;
}

namespace bb {

class SpriteRenderer;

// The scene's sample of the template; made on first use.
const SceneObject& part_sample(const Template& part);

// The part component on the sample's root, or null for a template that is no robot part.
const boxbots::ScrBox* sample_part(const Template& part);
// `point` of the template's part component; 0 for a template that is no robot part.
int part_value(const Template& part);
// The part's name as players read it: its part component's title, "Core" for a core, else the
// object's name (for a sample, the template's name).
std::string part_title(const SceneObject& block);
std::string part_title(const Template& part);

// The sprite renderer on an object itself, and on its first child (null when either is absent).
const SpriteRenderer* own_sprite(const SceneObject& o);
const SpriteRenderer* first_child_sprite(const SceneObject& o);

}  // namespace bb
