#pragma once
// The advertising client's part in the frame: owns the thread's AdClient, advances it in the
// event phase (callbacks and events run there), and shows its house ads through the UI, on a
// canvas kept across scenes above every other. Needs the UI system attached to be seen. While a
// bottom banner exists (loaded or not), the UI's bottom strip of its height stays reserved.

#include <memory>

#include "platform/ads/ad_client.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/subsystem.hpp"

namespace bb {

class SceneObject;

class AdsSubsystem : public Subsystem {
 public:
  explicit AdsSubsystem(HouseAdOptions options = {});
  ~AdsSubsystem() override;

  AdClient& client() { return *client_; }

  void pump_events() override;

 private:
  void reserve_banner_strip();
  std::unique_ptr<AdClient> client_;
  Ref<SceneObject> view_;
};

}  // namespace bb
