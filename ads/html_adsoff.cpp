/*
 * Makes its one host page call from awake and keeps no state.
 */
#include "ads/html_adsoff.hpp"

#include "platform/device/host_page.hpp"

namespace bb {

BB_REGISTER_COMPONENT(html_adsoff);

void html_adsoff::awake() { call_host_page("offVideoAds", "offVideo"); }

}  // namespace bb
