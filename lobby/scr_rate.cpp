/*
 * Chooses the store address at the moment of the press, from the running platform, and exposes
 * both addresses as fields beside the method the button calls.
 */
#include "lobby/scr_rate.hpp"

#include "platform/device/running_platform.hpp"
#include "platform/device/web_address.hpp"

namespace boxbots {

void Scr_Rate::btnRate() {
  bb::open_web_address(bb::running_platform() == bb::RuntimePlatform::iphone ? iosStoreUrl : androidStoreUrl);
}

void Scr_Rate::describe(bb::Describe<Scr_Rate>& d) {
  d.field("iosStoreUrl", &Scr_Rate::iosStoreUrl)
      .field("androidStoreUrl", &Scr_Rate::androidStoreUrl)
      .method("btnRate", &Scr_Rate::btnRate);
}

BB_REGISTER_COMPONENT(Scr_Rate);

}  // namespace boxbots
