#include "tests/support/net/net_fixture.hpp"

#include <algorithm>

namespace bb::test {

BB_REGISTER_COMPONENT(EventLog);
BB_REGISTER_COMPONENT(Probe);

bool EventLog::has(std::string_view e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
std::size_t EventLog::count(std::string_view e) const {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), e));
}

std::vector<std::string>& probe_log() {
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
  for (const Value& x : v->creation_data()) data += (data.empty() ? "" : ",") + to_text(x);
  const auto owner = v->owner();
  probe_log().push_back(str("awake ", v->view_id(), " mine=", v->is_mine() ? 1 : 0, " data=", data,
                            " owner=", owner ? owner->nickname : "-"));
}

void Probe::update() {
  const auto* v = object().get_component<NetworkView>();
  if (v && v->networked() && !v->is_mine()) seen_x.push_back(transform().local_position().x);
}

void Probe::on_network_instantiate() { probe_log().push_back(str("instantiate ", view_id())); }

void Probe::hit(std::int32_t n, float f, bool b, const std::string& s) {
  probe_log().push_back(str("hit ", view_id(), " ", n, " ", f, " ", b ? "true" : "false", " ", s));
}

namespace {
DeviceOptions with_network(DeviceOptions options) {
  if (!options.network) options.network.emplace();
  return options;
}
}  // namespace

Device::Device(DeviceOptions options)
    : engine(with_network(std::move(options))), client(engine.client()), log([this]() -> EventLog& {
        SceneObject& o = engine->create_object("events");
        engine->keep_across_scenes(o);
        return o.add_component<EventLog>();
      }()) {}

void Device::frame() {
  const auto now = std::chrono::steady_clock::now();
  engine->frame(std::chrono::duration<float>(now - last_frame_).count());
  last_frame_ = now;
}

ClientThread::ClientThread(std::string assets_dir, NetworkClientOptions options,
                           std::chrono::milliseconds frame_interval)
    : ClientThread(DeviceOptions{.assets = std::move(assets_dir), .network = std::move(options)}, frame_interval) {}

ClientThread::ClientThread(DeviceOptions options, std::chrono::milliseconds frame_interval)
    : DeviceThread<Device>(
          [o = std::move(options)] {
            probe_log().clear();
            return std::make_unique<Device>(o);
          },
          frame_interval) {}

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
  const std::size_t failures_before = run([](Device& d) { return d.log.count("join_random_failed:NoMatchFound"); });
  run([](Device& d) { d.client.join_random_room(); });
  if (!wait_until([&](Device& d) {
        return d.log.has("joined_room") || d.log.count("join_random_failed:NoMatchFound") > failures_before;
      }))
    return false;
  if (run([](Device& d) { return d.client.in_room(); })) return true;
  run([&](Device& d) { d.client.create_room(RoomOptions{"", max_players, true, true}); });
  return wait_until([](Device& d) { return d.client.in_room(); });
}

NetAssets::NetAssets() {
  write("layers.json", R"({"layers": ["default"]})");
  // The probe comes first, so that it asks for the view before the view's own awake() runs.
  write("templates/Bot.json", R"({"name": "Bot", "components": [{"type": "Probe"}, {"type": "NetworkView"}]})");
  write("templates/Plain.json", R"({"name": "Plain", "components": [{"type": "Probe"}]})");
  write("scenes/start.json", R"({"objects": []})");
  write("scenes/arena.json", R"({"objects": []})");
}

}  // namespace bb::test
