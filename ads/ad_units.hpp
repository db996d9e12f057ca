#pragma once
// The three ad unit identifiers, one per format. Settings: each is read from the settings store
// under its key, and is the default below while the key holds no text. Needs the thread's store.
//
// | key                     | default                 | format       |
// |-------------------------|-------------------------|--------------|
// | "ad_unit_banner"        | "boxbots-banner"        | banner       |
// | "ad_unit_interstitial"  | "boxbots-interstitial"  | interstitial |
// | "ad_unit_app_open"      | "boxbots-app-open"      | app-open     |

#include <string>

namespace boxbots::ad_units {

std::string banner();
std::string interstitial();
std::string app_open();

}  // namespace boxbots::ad_units
