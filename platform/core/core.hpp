#pragma once
// The engine core: scene objects with transforms and components, weak references, templates and
// scenes read from files, timers by method name, routines, time, random numbers and the log.
// Game code includes this header (and those of the other platform modules it uses).

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/log.hpp"
#include "platform/core/math.hpp"
#include "platform/core/random.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/scene_object.hpp"
#include "platform/core/template.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/value.hpp"
#include "platform/core/world.hpp"
