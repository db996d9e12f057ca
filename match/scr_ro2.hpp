#pragma once
// scr_ro2: a decoration that mirrors its object vertically (negates the local y scale) every
// frame, and skips the flip for one frame each time 1.5 s have gathered, starting the count anew.

#include "platform/core/component.hpp"

namespace boxbots {

class scr_ro2 : public bb::Component {
  BB_COMPONENT(scr_ro2)

 public:
  static constexpr float pause_after = 1.5f;  // seconds

  void update() override;

 private:
  float secondsCount = 0.0f;  // seconds since the last pause
};

}  // namespace boxbots
