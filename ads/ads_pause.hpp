#pragma once
// The app-open trigger of a scene: loads an app-open ad when created and offers it each time the
// application comes back from the background (nothing when it goes there).

#include "platform/core/core.hpp"

namespace boxbots {

class ads_pause : public bb::Component {
  BB_COMPONENT(ads_pause)
 public:
  void awake() override;
  void on_application_pause(bool paused) override;
};

}  // namespace boxbots
