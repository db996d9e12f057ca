#pragma once
// The device the game runs on: which platform it is, whether the internet can be reached,
// opening a web address in the user's browser, and calls into a hosting web page.
//
// Application pause, resume, focus and quit reach components through the engine
// (Component::on_application_pause and friends), not through this module.

#include "platform/device/host_page.hpp"
#include "platform/device/reachability.hpp"
#include "platform/device/running_platform.hpp"
#include "platform/device/web_address.hpp"
