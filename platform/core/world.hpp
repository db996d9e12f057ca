#pragma once
// The game's face of the engine: objects, templates, scenes, time and randomness of the thread's
// current engine.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"

namespace bb {

class Component;
class SceneObject;
class Template;
class Transform;

// An empty object, a root unless a parent is given.
SceneObject& create_object(std::string name, Transform* parent = nullptr);

// A template by resource path ("Player", "Car/car3"), loaded once and cached. Null, with an error
// logged, when it does not exist or does not load.
const Template* load_template(std::string_view path);

// A root object of a scene file, by name, read as a template without loading the scene: how one
// screen shows what another holds (the lobby, the match's default robot). Loaded once and cached;
// null, with an error logged, when the scene or the object is missing or does not load. Object
// references in it are relative to it, as in a template.
const Template* load_scene_object(std::string_view scene, std::string_view name);

// A copy of a template at a world position and rotation, optionally under a parent (placed in
// the world, then attached keeping that placement). Its components are awake when this returns.
SceneObject& instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent = nullptr);

// Destroys an object and its children at the end of this frame, or after `delay` seconds.
// Until then it is still found and its Refs still read.
void destroy(SceneObject& o, float delay = 0.0f);
void destroy(Component& c);

// Keeps a root object when another scene is loaded.
void keep_across_scenes(SceneObject& o);

SceneObject* find_with_tag(std::string_view tag);
std::vector<SceneObject*> find_all_with_tag(std::string_view tag);
// A root object by name, or a descendant by "root/child/..." path.
SceneObject* find_object(std::string_view path);

// Loads a scene by name at the end of this frame; objects of the current scene are destroyed.
void load_scene(std::string_view name);
bool scene_exists(std::string_view name);
const std::string& scene_name();

// Asks the application to end after this frame.
void quit();

}  // namespace bb
