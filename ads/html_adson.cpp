/*
 * Makes one host page call at creation and stores nothing.
 */
#include "ads/html_adson.hpp"

#include "platform/device/host_page.hpp"

namespace boxbots {

BB_REGISTER_COMPONENT(html_adson);

void html_adson::awake() { bb::call_host_page("onVideoAds", "onVideo"); }

}  // namespace boxbots
