// Where a random join goes in a region, from the directory's view alone: the relay's rules with a
// view set by hand and players driven by encoded messages, so each rule shows in one line of a
// table. The directory and the transport are tested with real processes in fleet_test.cpp.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/net/protocol/protocol.hpp"
#include "service/room_service.hpp"

namespace bb::test {
namespace {

using namespace bb::net;
using service::FleetProcess;
using service::FleetRoom;
using service::FleetView;

const std::string self_id = "b0000000";
const std::string protocol = std::to_string(protocol_version);

FleetProcess process(std::string id, std::string address, int rooms, std::vector<FleetRoom> open = {}) {
  FleetProcess p;
  p.id = std::move(id);
  p.address = std::move(address);
  p.protocol = protocol;
  p.rooms = rooms;
  p.max_rooms = 100;
  p.open_rooms = std::move(open);
  p.answered = true;
  return p;
}

struct Region {
  service::RoomService rooms{service::ServiceConfig{}};
  int peers[16] = {};
  int next_peer = 0;
  service::Clock::time_point now = service::Clock::now();

  service::Session& player(bool websocket = false) {
    service::Session& s = *rooms.open_session(&peers[next_peer++], 7, now);
    s.websocket = websocket;  // as WsTransport marks a browser player's session
    send(s, Hello{protocol_version, "1.0", "p"});
    return s;
  }
  std::vector<Event> send(service::Session& s, const Operation& op) {
    std::vector<std::uint8_t> packet;
    EXPECT_TRUE(encode(op, packet));
    rooms.receive(s, reliable_channel, packet, now);
    std::vector<Event> out;
    for (service::Session* ready : rooms.take_ready(now)) {
      for (const auto& p : ready->outbox.reliable()) {
        std::span<const std::uint8_t> rest(p);
        while (!rest.empty()) {
          Event e;
          if (decode_event(rest, e) == Fault::none && ready == &s) out.push_back(e);
        }
      }
      ready->outbox.clear_sent();
    }
    return out;
  }
  // What a random join of a fresh player is answered with: a Redirect, or whatever else came.
  std::optional<Redirect> place(bool websocket = false) {
    service::Session& s = player(websocket);
    for (const Event& e : send(s, JoinRandomRoom{}))
      if (const auto* r = std::get_if<Redirect>(&e)) return *r;
    return std::nullopt;
  }
};

TEST(Placement, ARandomJoinGoesWhereTheRegionAgrees) {
  const FleetProcess self = process(self_id, "10.0.0.2:5055", 0);
  struct Case {
    const char* what;
    std::vector<FleetProcess> others;
    std::optional<Redirect> expected;  // nothing: placed here
    bool unsendable = false;           // ... because the protocol cannot carry the redirect
  };
  auto silent = [](FleetProcess p) {
    p.answered = false;
    return p;
  };
  auto draining = [](FleetProcess p) {
    p.draining = true;
    return p;
  };
  const std::vector<FleetRoom> nine{{"a-room", "1.0", 9, 15}};
  const Case cases[] = {
      {"a fuller open room elsewhere",
       {process("a0000000", "10.0.0.1:5055", 1, nine)},
       Redirect{"10.0.0.1:5055", "a-room"}},
      {"... of another game version", {process("a0000000", "10.0.0.1:5055", 1, {{"a-room", "2.0", 9, 15}})}, {}},
      {"... where nothing answered", {silent(process("a0000000", "10.0.0.1:5055", 1, nine))}, {}},
      {"... on a draining process", {draining(process("a0000000", "10.0.0.1:5055", 1, nine))}, {}},
      // No open room anywhere: the fewest rooms, then the lowest id, the same on every process.
      {"a tie with a lower id", {process("a0000000", "10.0.0.1:5055", 0)}, Redirect{"10.0.0.1:5055", "a0000000-new"}},
      {"a tie with a higher id", {process("c0000000", "10.0.0.3:5055", 0)}, {}},
      {"a tie where nothing answered", {silent(process("a0000000", "10.0.0.1:5055", 0))}, {}},
      // The protocol cannot carry these: the player is placed here rather than told nothing.
      {"an address of 2 bytes", {process("a0000000", "a:", 0)}, {}, true},
      {"a room name of 100 bytes",
       {process("a0000000", "10.0.0.1:5055", 1, {{std::string(100, 'r'), "1.0", 9, 15}})},
       {},
       true},
  };
  for (const Case& c : cases) {
    Region region;
    FleetView view;
    view.processes = c.others;
    view.processes.push_back(self);
    region.rooms.set_fleet(view, self_id);
    EXPECT_EQ(region.place(), c.expected) << c.what;
    EXPECT_EQ(region.rooms.stats().redirects, c.expected ? 1u : 0u) << c.what;
    EXPECT_EQ(region.rooms.stats().redirects_unsendable, c.unsendable ? 1u : 0u) << c.what;
  }
}

TEST(Placement, BrowserPlayersGoOnlyWhereABrowserConnects) {
  auto with_ws = [](FleetProcess p, std::string ws, bool ws_answered = true) {
    p.ws_address = std::move(ws);
    p.ws_answered = ws_answered;
    return p;
  };
  const FleetProcess self = with_ws(process(self_id, "10.0.0.2:5055", 0), "ws://10.0.0.2:5056");
  const std::vector<FleetRoom> nine{{"a-room", "1.0", 9, 15}};
  const std::vector<FleetRoom> five{{"c-room", "1.0", 5, 15}};
  struct Case {
    const char* what;
    std::vector<FleetProcess> others;
    std::optional<Redirect> browser;  // nothing: placed here
    std::optional<Redirect> desktop;
  };
  const Case cases[] = {
      {"a fuller open room on a process with a WebSocket address",
       {with_ws(process("a0000000", "10.0.0.1:5055", 1, nine), "wss://a.example.net/play")},
       Redirect{"wss://a.example.net/play", "a-room"},
       Redirect{"10.0.0.1:5055", "a-room"}},
      {"... on a process without one",
       {process("a0000000", "10.0.0.1:5055", 1, nine)},
       {},
       Redirect{"10.0.0.1:5055", "a-room"}},
      {"... on a process with one that took no connection lately",
       {with_ws(process("a0000000", "10.0.0.1:5055", 1, nine), "ws://10.0.0.1:5056", false)},
       {},
       Redirect{"10.0.0.1:5055", "a-room"}},
      {"... and a less full one on a process with one",
       {process("a0000000", "10.0.0.1:5055", 1, nine),
        with_ws(process("c0000000", "10.0.0.3:5055", 1, five), "ws://10.0.0.3:5056")},
       Redirect{"ws://10.0.0.3:5056", "c-room"},
       Redirect{"10.0.0.1:5055", "a-room"}},
      {"no open room: the fewest rooms among those with one",
       {process("a0000000", "10.0.0.1:5055", 0), with_ws(process("0c000000", "10.0.0.3:5055", 0), "ws://10.0.0.3:5056")},
       Redirect{"ws://10.0.0.3:5056", "0c000000-new"},
       Redirect{"10.0.0.3:5055", "0c000000-new"}},
      {"no open room, and only a process without one has fewer rooms",
       {process("a0000000", "10.0.0.1:5055", 0)},
       {},
       Redirect{"10.0.0.1:5055", "a0000000-new"}},
  };
  for (const Case& c : cases) {
    for (const bool websocket : {true, false}) {
      Region region;
      FleetView view;
      view.processes = c.others;
      view.processes.push_back(self);
      region.rooms.set_fleet(view, self_id);
      EXPECT_EQ(region.place(websocket), websocket ? c.browser : c.desktop)
          << c.what << (websocket ? " (browser)" : " (desktop)");
    }
  }
}

TEST(Placement, AProcessWithMoreRoomsSendsToTheOneWithFewer) {
  Region region;
  FleetView view;
  view.processes = {process(self_id, "10.0.0.2:5055", 3), process("c0000000", "10.0.0.3:5055", 1)};
  region.rooms.set_fleet(view, self_id);
  EXPECT_EQ(region.place(), (Redirect{"10.0.0.3:5055", "c0000000-new"}));
}

TEST(Placement, PlayersSentToOpenARoomAreTakenAndMeet) {
  // This process's view says another has fewer rooms, yet players sent here to open one stay:
  // the sender judged from its own view, and sending them on would bounce them.
  Region region;
  FleetView view;
  view.processes = {process(self_id, "10.0.0.2:5055", 5), process("a0000000", "10.0.0.1:5055", 0)};
  region.rooms.set_fleet(view, self_id);
  std::vector<std::string> joined;
  for (int i = 0; i < 3; ++i) {
    service::Session& s = region.player();
    for (const Event& e : region.send(s, JoinRoom{self_id + "-new"}))
      if (const auto* r = std::get_if<RoomJoined>(&e)) joined.push_back(r->room_name);
  }
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined[0], joined[2]) << "one room opened, the others joined it";
  EXPECT_EQ(region.rooms.stats().rooms, 1u);
  // The name is only this process's: another's is an unknown room.
  service::Session& s = region.player();
  const auto answer = region.send(s, JoinRoom{"a0000000-new"});
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<JoinFailed>(answer[0]));
}

}  // namespace
}  // namespace bb::test
