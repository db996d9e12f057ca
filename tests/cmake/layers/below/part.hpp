#pragma once
// Includes only the engine and its own folder.
#include <string>

#include "below/other.hpp"
#include "platform/core/core.hpp"
