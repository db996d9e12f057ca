#pragma once
// The start screen "room_start", shown at launch and after a connection lost without network:
// initialises advertising, zeroes the room-exit counter "ads" (so the next exit offers the
// interstitial), loads an app-open ad, offers it 1 s later and loads the lobby 4 s after the
// screen was created, whether or not an ad is showing. Coming back from the background while the
// screen is up offers the app-open ad again.

#include "platform/core/core.hpp"

namespace boxbots {

class UI_Start : public bb::Component {
  BB_COMPONENT(UI_Start)
 public:
  static constexpr float offer_delay = 1.0f;  // seconds from creation to the app-open offer
  static constexpr float lobby_delay = 3.0f;  // seconds from the offer to the lobby

  // The timed sequence: wait, offer the app-open ad, wait, lobby.
  bb::Routine ads();
  // Bound to the screen's start control; the lobby comes by itself.
  void Btn_Start();

  void awake() override;
  void on_application_pause(bool paused) override;
  static void describe(bb::Describe<UI_Start>& d);
};

}  // namespace boxbots
