#pragma once
// Devices for the tests that play over the network (the client's, the frame loop's, the match's):
// game clients, each a test device with its NetworkClient on its own thread (engines are
// thread-local), driven by commands posted to that thread and waited on with explicit time-outs,
// and the assets and components those tests use to see what arrives.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/net/net.hpp"
#include "tests/support/asset_folder.hpp"
#include "tests/support/device_thread.hpp"
#include "tests/support/loopback_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_device.hpp"

namespace bb::test {

using namespace std::chrono_literals;

// Records the room events a device's components are given, as "event" or "event:detail".
class EventLog : public Component, public NetworkCallbacks {
  BB_COMPONENT(EventLog)
 public:
  std::vector<std::string> events;
  bool has(std::string_view e) const;
  std::size_t count(std::string_view e) const;

  void on_connected() override { events.push_back("connected"); }
  void on_connection_failed(DisconnectCause c) override { events.push_back(str("connection_failed:", name_of(c))); }
  void on_joined_lobby() override { events.push_back("joined_lobby"); }
  void on_joined_room() override { events.push_back("joined_room"); }
  void on_join_random_failed(JoinFailure f) override { events.push_back(str("join_random_failed:", name_of(f))); }
  void on_create_room_failed(JoinFailure f) override { events.push_back(str("create_room_failed:", name_of(f))); }
  void on_left_room() override { events.push_back("left_room"); }
  void on_disconnected(DisconnectCause c) override { events.push_back(str("disconnected:", name_of(c))); }
  void on_player_entered(const NetworkPlayer& p) override { events.push_back(str("player_entered:", p.actor)); }
  void on_player_left(const NetworkPlayer& p) override { events.push_back(str("player_left:", p.actor)); }
  void on_master_switched(const NetworkPlayer& p) override { events.push_back(str("master:", p.actor)); }
};

// What the probes of this thread's device saw, in order: "awake <view> mine=<0|1> data=<...>
// owner=<nickname>", "instantiate <view>", "hit <view> <n> <f> <b> <s>".
std::vector<std::string>& probe_log();

// On the networked test template: logs its view in awake() (before the view's own awake()),
// streams three values, takes the remote call "hit", and records remote copies' x every frame.
class Probe : public Component, public NetworkObjectCallbacks {
  BB_COMPONENT(Probe)
 public:
  bool flag = false;
  std::int32_t count = 0;
  float speed = 0.0f;
  std::vector<float> seen_x;

  void awake() override;
  void update() override;
  void on_network_instantiate() override;
  void on_serialize_state(StateStream& s) override {
    s.serialize(flag);
    s.serialize(count);
    s.serialize(speed);
  }
  void hit(std::int32_t n, float f, bool b, const std::string& s);
  static void describe(Describe<Probe>& d) { d.remote("hit", &Probe::hit, RemoteSender::any_room_member); }
  std::int32_t view_id() const;
};

// What one device holds, on its own thread: a test device with a network client, stepped by the
// time that really passed between frames, and the log of its room events.
struct Device {
  TestDevice engine;
  NetworkClient& client;
  EventLog& log;
  // A network client is always among what the options ask for (the default one when they name none).
  explicit Device(DeviceOptions options);
  void frame();

 private:
  std::chrono::steady_clock::time_point last_frame_ = std::chrono::steady_clock::now();
};

// A network device on its own thread (tests/support/device_thread.hpp), with the room steps
// every network test takes.
class ClientThread : public DeviceThread<Device> {
 public:
  // Frames come `frame_interval` apart (sooner when a command comes).
  explicit ClientThread(std::string assets_dir, NetworkClientOptions options = {},
                        std::chrono::milliseconds frame_interval = 3ms);
  explicit ClientThread(DeviceOptions options, std::chrono::milliseconds frame_interval = 3ms);

  ::testing::AssertionResult wait_event(const std::string& event, std::chrono::milliseconds timeout = 5s) {
    return wait_until([&](Device& d) { return d.log.has(event); }, timeout);
  }
  // Connects and waits for the lobby; then random join, or create a room of max_players.
  bool enter_lobby(const std::string& address, const std::string& version = "1.0");
  bool enter_room(std::uint8_t max_players = 15);
};

// An assets folder with what the network tests instantiate: "Bot" (a NetworkView and a Probe),
// "Plain" (no NetworkView of its own) and the scenes "start" and "arena".
struct NetAssets : AssetFolder {
  NetAssets();
};

}  // namespace bb::test
