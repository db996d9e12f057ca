#pragma once
// Devices for network tests: the real room service on loopback and game clients, each with its
// own engine and NetworkClient on its own thread (engines are thread-local), driven by commands
// posted to that thread and waited on with explicit time-outs.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/core.hpp"
#include "platform/net/net.hpp"
#include "service/server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_engine.hpp"

namespace bb::test {

using namespace std::chrono_literals;

// The room service on 127.0.0.1 and a free port.
class LoopbackService {
 public:
  LoopbackService();
  ~LoopbackService();
  std::uint16_t port() const { return server_.port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
  void stop() { server_.stop(); }
  service::ServiceStats stats() const { return server_.stats(); }

 private:
  static service::ServiceConfig config();
  service::Server server_;
};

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

// What one device holds, on its own thread.
struct Device {
  TestEngine engine;
  NetworkClient& client;
  EventLog& log;
  Device(const std::string& assets, NetworkClientOptions options);
};

class ClientThread {
 public:
  // Frames come `frame_interval` apart (sooner when a command comes).
  explicit ClientThread(std::string assets_dir, NetworkClientOptions options = {},
                        std::chrono::milliseconds frame_interval = 3ms);
  ~ClientThread();
  ClientThread(const ClientThread&) = delete;
  ClientThread& operator=(const ClientThread&) = delete;

  // Runs fn on the device's thread between two frames and waits for it.
  void run(const std::function<void(Device&)>& fn);
  template <class F>
  auto get(F&& fn) {
    using R = decltype(fn(std::declval<Device&>()));
    R out{};
    run([&](Device& d) { out = fn(d); });
    return out;
  }
  // Checks pred on the device's thread after every frame until it holds or time runs out.
  bool wait_until(const std::function<bool(Device&)>& pred, std::chrono::milliseconds timeout = 5s);
  bool wait_event(const std::string& event, std::chrono::milliseconds timeout = 5s) {
    return wait_until([&](Device& d) { return d.log.has(event); }, timeout);
  }

  // Connects and waits for the lobby; then random join, or create a room of max_players.
  bool enter_lobby(const std::string& address, const std::string& version = "1.0");
  bool enter_room(std::uint8_t max_players = 15);

 private:
  void loop(const std::string& assets_dir, NetworkClientOptions options);

  struct Waiter {
    std::function<bool(Device&)> pred;
    bool done = false;
  };
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void(Device&)>> tasks_;
  std::vector<Waiter*> waiters_;
  std::chrono::milliseconds frame_interval_;
  bool stop_ = false;
  bool ready_ = false;
  std::thread thread_;
};

// An assets folder with what the network tests instantiate: "Bot" (a NetworkView and a Probe),
// "Plain" (no NetworkView of its own) and the scenes "start" and "arena".
class NetAssets {
 public:
  NetAssets();
  std::string str() const { return dir_.str(); }

 private:
  TempDir dir_;
};

}  // namespace bb::test
