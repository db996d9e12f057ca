#pragma once
// 2D physics of the engine: rigid bodies and box and circle colliders on scene objects, named
// layers with a collision matrix, contact-begin events after each fixed step, and point and
// circle queries. Game code includes this header; the simulation library behind it is private.

#include "platform/physics/box_collider.hpp"
#include "platform/physics/circle_collider.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/collision_matrix.hpp"
#include "platform/physics/contact.hpp"
#include "platform/physics/physics_settings.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/queries.hpp"
#include "platform/physics/range_sensor.hpp"
#include "platform/physics/rigid_body.hpp"
