/*
 * Runs a room service and game clients inside one test process, each client's engine living on a
 * thread of its own. A test thread queues functions for that thread and blocks. The loop runs
 * them, advances one frame, tests the pending wait conditions and wakes the blocked callers. One
 * mutex and one condition variable per client guard the queue, the waiters and the start and stop
 * flags, while the device itself is touched only from its own thread. Event and probe logs gather
 * what happened as plain strings for the tests to compare.
 */
#include "tests/platform/net/net_fixture.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bb::test {

BB_REGISTER_COMPONENT(EventLog);
BB_REGISTER_COMPONENT(Probe);

service::ServiceConfig LoopbackService::config() {
  service::ServiceConfig c;
  c.max_peers = 16;
  return c;
}

LoopbackService::LoopbackService() : server_(config()) {
  if (!server_.start(0, "127.0.0.1")) throw std::runtime_error("service did not start: " + server_.error());
}
LoopbackService::~LoopbackService() { server_.stop(); }

// Matches the whole string, detail included: "disconnected" does not find
// "disconnected:ServerShutdown".
bool EventLog::has(std::string_view e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
std::size_t EventLog::count(std::string_view e) const {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), e));
}

std::vector<std::string>& probe_log() {
  // One log per thread, so a test must read it inside a function posted to the device; called from
  // the test's own thread this gives a different log.
  thread_local std::vector<std::string> log;
  return log;
}

std::int32_t Probe::view_id() const {
  const auto* v = object().get_component<NetworkView>();
  return v ? v->view_id() : 0;
}

void Probe::awake() {
  const auto* v = object().get_component<NetworkView>();
  if (!v) return;
  std::string data;
  // The comma goes in only once there is text: 1 and "one" give "1", then "1,one"; no values leave
  // "data=" empty.
  for (const Value& x : v->creation_data()) data += (data.empty() ? "" : ",") + to_text(x);
  const auto owner = v->owner();
  probe_log().push_back(str("awake ", v->view_id(), " mine=", v->is_mine() ? 1 : 0, " data=", data,
                            " owner=", owner ? owner->nickname : "-"));
}

void Probe::update() {
  const auto* v = object().get_component<NetworkView>();
  // Skips the owner's copy, so seen_x stays empty there and holds one x per frame on the others.
  if (v && v->networked() && !v->is_mine()) seen_x.push_back(transform().local_position().x);
}

void Probe::on_network_instantiate() { probe_log().push_back(str("instantiate ", view_id())); }

void Probe::hit(std::int32_t n, float f, bool b, const std::string& s) {
  probe_log().push_back(str("hit ", view_id(), " ", n, " ", f, " ", b ? "true" : "false", " ", s));
}

Device::Device(const std::string& assets, NetworkClientOptions options)
    : engine(assets),
      client(engine->attach(std::make_unique<NetworkClient>(engine.engine(), std::move(options)))),
      log([this]() -> EventLog& {
        SceneObject& o = engine->create_object("events");
        // The log reference is kept for the device's whole life, so its object has to survive
        // scene loads.
        engine->keep_across_scenes(o);
        return o.add_component<EventLog>();
      }()) {}

ClientThread::ClientThread(std::string assets_dir, NetworkClientOptions options, std::chrono::milliseconds frame_interval)
    : frame_interval_(frame_interval), thread_([this, a = std::move(assets_dir), o = std::move(options)]() mutable { loop(a, std::move(o)); }) {
  // The device is built on the new thread; waiting here means no caller meets a half-made one.
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return ready_; });
}

ClientThread::~ClientThread() {
  {
    // Set under the mutex, or the loop could test the flag, miss the change and sleep through the
    // wake-up.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ClientThread::loop(const std::string& assets_dir, NetworkClientOptions options) {
  probe_log().clear();
  auto device = std::make_unique<Device>(assets_dir, std::move(options));
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  cv_.notify_all();
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    std::deque<std::function<void(Device&)>> tasks;
    {
      std::unique_lock lock(mutex_);
      // Frame pacing, sooner when a command comes.
      cv_.wait_for(lock, frame_interval_, [&] { return stop_ || !tasks_.empty(); });
      // Stopping wins over queued tasks, which are then dropped unrun.
      if (stop_) break;
      tasks.swap(tasks_);
    }
    // Runs with the mutex released, because each task posted by run() locks it to report that it
    // is done.
    for (auto& task : tasks) task(*device);
    // Taken after the tasks, so the time a slow one took counts in this frame's step.
    const auto now = std::chrono::steady_clock::now();
    device->engine->frame(std::chrono::duration<float>(now - last).count());
    last = now;
    {
      std::lock_guard lock(mutex_);
      // Conditions run with the mutex held, so they must not call back into this ClientThread.
      // Once met, a waiter stays done even if the condition later turns false.
      for (Waiter* w : waiters_)
        if (!w->done && w->pred(*device)) w->done = true;
    }
    cv_.notify_all();
  }
  // Destroyed here because the engine belongs to this thread.
  device.reset();
}

// The task refers to locals of this call, which is sound because the call blocks until done is
// set. Calling it from the device's own thread would wait for ever.
void ClientThread::run(const std::function<void(Device&)>& fn) {
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back([&](Device& d) {
      fn(d);
      std::lock_guard inner(mutex_);
      done = true;
    });
  }
  cv_.notify_all();
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return done; });
}

bool ClientThread::wait_until(const std::function<bool(Device&)>& pred, std::chrono::milliseconds timeout) {
  Waiter w{pred};
  std::unique_lock lock(mutex_);
  waiters_.push_back(&w);
  const bool ok = cv_.wait_for(lock, timeout, [&] { return w.done; });
  // The list points at a local, so it is taken out, still under the lock, on success and time-out
  // alike.
  std::erase(waiters_, &w);
  return ok;
}

bool ClientThread::enter_lobby(const std::string& address, const std::string& version) {
  run([&](Device& d) { d.client.connect_to_address(address, version); });
  if (wait_event("joined_lobby")) return true;
  run([](Device& d) {
    std::string events;
    for (auto& e : d.log.events) events += e + " ";
    log_error(str("no lobby: state ", d.client.state_name(), ", events: ", events));
  });
  return false;
}

bool ClientThread::enter_room(std::uint8_t max_players) {
  // The log keeps earlier failures, so only a rise counts: with one already there, the wait needs
  // a second.
  const std::size_t failures_before = get([](Device& d) { return d.log.count("join_random_failed:NoMatchFound"); });
  run([](Device& d) { d.client.join_random_room(); });
  if (!wait_until([&](Device& d) {
        return d.log.has("joined_room") || d.log.count("join_random_failed:NoMatchFound") > failures_before;
      }))
    return false;
  if (get([](Device& d) { return d.client.in_room(); })) return true;
  run([&](Device& d) { d.client.create_room(RoomOptions{"", max_players, true, true}); });
  return wait_until([](Device& d) { return d.client.in_room(); });
}

NetAssets::NetAssets() {
  namespace fs = std::filesystem;
  // Opening a file for writing does not create its folders, so they come first.
  fs::create_directories(dir_.path() / "templates");
  fs::create_directories(dir_.path() / "scenes");
  auto write = [&](const std::string& rel, const std::string& text) { std::ofstream(dir_.path() / rel) << text; };
  write("layers.json", R"({"layers": ["default"]})");
  // The probe comes first, so that it asks for the view before the view's own awake() runs.
  write("templates/Bot.json", R"({"name": "Bot", "components": [{"type": "Probe"}, {"type": "NetworkView"}]})");
  write("templates/Plain.json", R"({"name": "Plain", "components": [{"type": "Probe"}]})");
  write("scenes/start.json", R"({"objects": []})");
  write("scenes/arena.json", R"({"objects": []})");
}

}  // namespace bb::test
