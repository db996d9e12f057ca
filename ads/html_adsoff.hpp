#pragma once
// Tells the hosting web page that video ads are switched off: calls its "offVideoAds" function once,
// when the component is created. Outside a web page the call is only logged.

#include "platform/core/core.hpp"

namespace boxbots {

class html_adsoff : public bb::Component {
  BB_COMPONENT(html_adsoff)
 public:
  void awake() override;
};

}  // namespace boxbots
