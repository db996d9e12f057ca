// Includes a folder below it, which is allowed, and two that are not.
#include "above/thing.hpp"
#include "app/main.hpp"
#include "below/part.hpp"
#include "platform/core/core.hpp"
#include "upward/own.hpp"
