/*
 * Stands between game code and a test: calls made through NetLink end up in public fields for the
 * test to read, and the raise_ methods set the reported state and then notify the listeners.
 * Nothing is answered by itself, so after a connect or join request the test must raise the
 * matching event for the game to go on. Two requests do act at once: load_synced_scene loads the
 * scene and instantiate makes a real object.
 */
#pragma once
// A stand-in for the room service client that records what the game asks of it and lets a test
// raise the service's events. Networked objects are made as plain local copies with view ids
// numbered like the service's (actor * 100000 + n).

#include <map>
#include <string>
#include <vector>

#include "lobby/net_link.hpp"
#include "platform/core/core.hpp"

namespace bb::test {

// Only some requests land in `calls`; the setters, set_master and instantiate keep theirs in
// fields of their own.
class FakeNetLink : public NetLink {
 public:
  struct Created {
    std::string template_name;
    Vec3 position;
    Quat rotation;
    int group;
    ValueList data;
    Ref<SceneObject> object;
  };

  // Installs itself as the current link for its lifetime. The destructor sets the link to null and
  // does not restore an earlier one, so keep one alive at a time.
  FakeNetLink() { set_net_link(this); }
  ~FakeNetLink() override { set_net_link(nullptr); }

  // ---- What the game asked for. ----
  std::vector<std::string> calls;  // operation names in order, e.g. "join_random_room"
  std::vector<std::pair<std::string, std::string>> connects;  // region, version
  std::vector<Created> created;
  std::vector<std::int32_t> master_requests;
  std::string nickname;
  float background_timeout = -1.0f;
  bool scene_sync = false;
  int created_room_max_players = 0;
  std::size_t count(const std::string& call) const {
    std::size_t n = 0;
    // Compares the whole string, so a scene load counts only when its name is included, as in
    // "load_synced_scene room_game".
    for (const auto& c : calls) n += (c == call);
    return n;
  }

  // ---- What the service reports. ----
  bool connected = false;
  bool lobby = false;
  std::string state = "Disconnected";
  int players = 0;
  std::int32_t actor = 1;
  std::optional<std::int32_t> next;

  // State changes before the notification, because a listener may query the link from inside its
  // callback.
  void raise_joined_lobby() {
    connected = lobby = true;
    state = "JoinedLobby";
    notify([](NetListener& l) { l.on_joined_lobby(); });
  }
  void raise_join_random_failed() {
    notify([](NetListener& l) { l.on_join_random_failed(); });
  }
  // Leaves `connected` as it is, so a test that needs it true raises the joined lobby first or
  // sets it.
  void raise_joined_room(int players_in_room = 1) {
    players = players_in_room;
    lobby = false;
    state = "Joined";
    notify([](NetListener& l) { l.on_joined_room(); });
  }
  void raise_left_room() {
    players = 0;
    notify([](NetListener& l) { l.on_left_room(); });
  }
  void raise_disconnected() {
    connected = lobby = false;
    players = 0;
    state = "Disconnected";
    notify([](NetListener& l) { l.on_disconnected(); });
  }
  void raise_connect_failed(std::string cause) {
    notify([&](NetListener& l) { l.on_connect_failed(cause); });
  }

  // ---- NetLink. ----
  bool is_connected() const override { return connected; }
  bool in_lobby() const override { return lobby; }
  std::string state_name() const override { return state; }
  int player_count() const override { return players; }
  // Accepts every request, but `connected` stays false until raise_joined_lobby.
  bool connect(std::string_view region, std::string_view version) override {
    calls.push_back("connect");
    connects.emplace_back(region, version);
    state = "ConnectingToNameServer";
    return true;
  }
  void disconnect() override { calls.push_back("disconnect"); }
  void set_automatic_scene_sync(bool on) override { scene_sync = on; }
  void set_background_timeout(float seconds) override { background_timeout = seconds; }
  void set_nickname(std::string_view name) override { nickname = name; }
  void load_synced_scene(std::string_view name) override {
    calls.push_back("load_synced_scene " + std::string(name));
    load_scene(name);
  }
  void join_random_room() override { calls.push_back("join_random_room"); }
  void create_room(int max_players) override {
    calls.push_back("create_room");
    created_room_max_players = max_players;
  }
  void leave_room(bool become_inactive) override {
    calls.push_back(become_inactive ? "leave_room inactive" : "leave_room");
  }
  void make_local_master() override { calls.push_back("make_local_master"); }
  std::optional<std::int32_t> next_player() const override { return next; }
  void set_master(std::int32_t player) override { master_requests.push_back(player); }
  SceneObject* instantiate(std::string_view template_name, Vec3 position, Quat rotation, int group,
                           const ValueList& data) override {
    const Template* t = load_template(template_name);
    // An unknown template records nothing and uses up no number.
    if (!t) return nullptr;
    // The bb:: is needed: inside the class the plain name would find this member instead of the
    // free function.
    SceneObject& o = bb::instantiate(*t, position, rotation);
    // The size is read before the push below: for actor 1 the first object gets 100001 and the
    // second 100002.
    views_[o.id()] = actor * 100000 + static_cast<std::int32_t>(created.size()) + 1;
    created.push_back(Created{std::string(template_name), position, rotation, group, data, Ref<SceneObject>(o)});
    return &o;
  }
  std::optional<std::int32_t> view_id(const SceneObject& o) const override {
    const auto it = views_.find(o.id());
    // Objects not made through this link have no view id.
    if (it == views_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::uint64_t, std::int32_t> views_;
};

}  // namespace bb::test
