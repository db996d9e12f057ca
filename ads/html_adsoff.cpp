/*
 * Makes one host page call from awake and keeps no state.
 */
#include "ads/html_adsoff.hpp"

#include "platform/device/host_page.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(html_adsoff);

void html_adsoff::awake() { bb::call_host_page("offVideoAds", "offVideo"); }

}  // namespace boxbots
