#pragma once
// The rate button: opens the game's page in the app store of the platform it runs on (the
// iPhone store on an iPhone, the Android store everywhere else).

#include <string>

#include "platform/core/core.hpp"

namespace boxbots {

class Scr_Rate : public bb::Component {
  BB_COMPONENT(Scr_Rate)
 public:
  // The two store pages (configuration).
  std::string iosStoreUrl = "https://apps.apple.com/app/boxbots";
  std::string androidStoreUrl = "https://play.google.com/store/apps/details?id=game.boxbots";

  void btnRate();

  static void describe(bb::Describe<Scr_Rate>& d);
};

}  // namespace boxbots
