/*
 * Makes its one host page call from awake and keeps no state.
 */
#include "ads/html_adson.hpp"

#include "platform/device/host_page.hpp"

namespace bb {

BB_REGISTER_COMPONENT(html_adson);

void html_adson::awake() { call_host_page("onVideoAds", "onVideo"); }

}  // namespace bb
