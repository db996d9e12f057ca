#pragma once
// Tells the hosting web page that video ads are switched on: calls its "onVideoAds" function once,
// when the component is created. Outside a web page the call is only logged.

#include "platform/core/core.hpp"

namespace boxbots {

class html_adson : public bb::Component {
  BB_COMPONENT(html_adson)
 public:
  void awake() override;
};

}  // namespace boxbots
