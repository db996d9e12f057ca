/*
 * Builds an engine with just the subsystems a test asks for and steps it frame by frame. The
 * engine takes ownership of each attached subsystem, while the device keeps plain pointers that
 * stay null for those not requested, and the accessors check them. An advertising client without
 * its subsystem belongs to the device instead, so frame() has to advance it. The other stepping
 * methods, and load(), all go through frame().
 */
#include "tests/support/test_device.hpp"

#include <stdexcept>
#include <thread>

#include "platform/ads/ad_client.hpp"
#include "platform/ads/ads_subsystem.hpp"
#include "platform/physics/physics.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/ui/ui_system.hpp"
#include "tests/support/wait_until.hpp"

namespace bb::test {

namespace {
// Creates the temporary folder only when no path was given. `own` must already be constructed at
// this point, which holds because own_data_ is declared before data_dir_; being declared before
// the engine too, it is destroyed after it.
std::filesystem::path chosen_data_dir(std::optional<TempDir>& own, const std::filesystem::path& given) {
  if (!given.empty()) return given;
  own.emplace();
  return own->path();
}

template <class T>
T& asked_for(T* subsystem, const char* name) {
  // Turns a request for a missing subsystem into an exception that names it, where dereferencing
  // the null pointer would be undefined behaviour.
  if (subsystem == nullptr) throw std::logic_error(std::string("the test device has no ") + name);
  return *subsystem;
}
}  // namespace

TestDevice::TestDevice(DeviceOptions options)
    : data_dir_(chosen_data_dir(own_data_, options.data_dir)),
      engine_(EngineOptions{options.assets, data_dir_.string(), options.seed}) {
  if (options.store) store_ = &engine_.attach(SubsystemSlot::store, std::make_unique<SettingsStore>(data_dir_));
  if (options.physics) {
    std::string error;
    auto settings = PhysicsSettings::load(options.assets + "/physics.json", &error);
    // Records a test failure but carries on with default settings, so construction still completes
    // and physics() stays usable.
    if (!settings) ADD_FAILURE() << error;
    physics_ = &engine_.attach(SubsystemSlot::physics,
                               std::make_unique<PhysicsWorld>(engine_,
                                                              settings ? std::move(*settings) : PhysicsSettings{}));
  }
  if (options.network)
    client_ = &engine_.attach(SubsystemSlot::network,
                              std::make_unique<NetworkClient>(engine_, std::move(*options.network)));
  if (options.ui) ui_ = &engine_.attach(SubsystemSlot::ui, std::make_unique<UiSystem>());
  if (options.ads) ads_ = &engine_.attach(SubsystemSlot::ads, std::make_unique<AdsSubsystem>(std::move(*options.ads)));
  if (options.ad_client) ad_client_ = std::make_unique<AdClient>(std::move(*options.ad_client));
}

TestDevice::~TestDevice() = default;

SettingsStore& TestDevice::store() { return asked_for(store_, "settings store"); }
PhysicsWorld& TestDevice::physics() { return asked_for(physics_, "physics"); }
NetworkClient& TestDevice::client() { return asked_for(client_, "network client"); }
UiSystem& TestDevice::ui() { return asked_for(ui_, "UI"); }
// The attached subsystem's client takes precedence over the bare one, and this throws only when
// neither was asked for.
AdClient& TestDevice::ads() { return ads_ ? ads_->client() : asked_for(ad_client_.get(), "advertising"); }

void TestDevice::frame(float dt) {
  engine_.frame(dt);
  // Runs after the engine's frame, so the client is given the time that frame has reached.
  if (ad_client_) ad_client_->update(engine_.clock().now);
}

void TestDevice::frames(int n, float dt) {
  for (int i = 0; i < n; ++i) frame(dt);
}

void TestDevice::run_for(double seconds, float dt) {
  // The small slack absorbs rounding in the summed steps. If thirty steps of 1/60 add up to a hair
  // under 0.5, run_for(0.5) still stops there and does not run a 31st frame.
  const double end = engine_.clock().now + seconds - 1e-9;
  while (engine_.clock().now < end) frame(dt);
}

::testing::AssertionResult TestDevice::frames_until(const std::function<bool()>& done,
                                                    std::chrono::milliseconds timeout,
                                                    std::chrono::microseconds pause) {
  return wait_until(done, timeout, "the device's frames", [&] {
    frame();
    // Sleeping gives network traffic and other threads real time to make progress between frames.
    std::this_thread::sleep_for(pause);
  });
}

bool TestDevice::load(std::string_view scene) {
  // When the scene cannot be loaded, no frame is run.
  if (!engine_.load_scene_now(scene)) return false;
  frame();
  return true;
}

}  // namespace bb::test
