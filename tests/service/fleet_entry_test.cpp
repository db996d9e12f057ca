// Directory entries: what a process writes reads back as itself, and an entry outside the bounds
// a redirect can carry, or with counts out of range, is refused whole, each for its own reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "service/fleet/fleet_entry.hpp"

namespace bb::test {
namespace {

using service::FleetProcess;

// The good entry the other tests start from. AnEntryOutOfBoundsIsRefusedWhole looks for these
// values literally in its encoded text, so a value changed here must be changed in that table too.
FleetProcess sample() {
  FleetProcess p;
  p.id = "0123456789abcdef";
  p.address = "eu-3.example.net:5055";
  p.ws_address = "wss://eu-3.example.net/play";
  p.protocol = "4";
  p.players = 31;
  p.rooms = 3;
  p.max_rooms = 100;
  // Two rooms are listed while `rooms` is 3, since not every room need be open. 14 of 15 is one
  // short of full, and 32 is the largest `max` accepted: the refusal table steps over each by one.
  p.open_rooms = {{"0123456789abcdef-1", "1.0", 14, 15}, {"named", "2.0-beta", 1, 32}};
  return p;
}

TEST(FleetEntry, WhatIsWrittenReadsBackAsItself) {
  std::string why;
  const auto back = service::decode_entry(service::encode_entry(sample()), &why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(*back, sample());
  // A process without a WebSocket port writes no ws_address and is read back without one.
  FleetProcess udp_only = sample();
  udp_only.ws_address.clear();
  const std::string udp_entry = service::encode_entry(udp_only);
  // Looks at the text itself: decoding refuses an empty ws_address, so the key has to be left out
  // rather than written empty.
  EXPECT_EQ(udp_entry.find("ws_address"), std::string::npos) << udp_entry;
  const auto udp_back = service::decode_entry(udp_entry, &why);
  ASSERT_TRUE(udp_back) << why;
  EXPECT_EQ(*udp_back, udp_only);

  // A process with more open rooms than an entry lists publishes its fullest ones.
  FleetProcess many = sample();
  many.open_rooms.clear();
  // Players run from 1 to 14 and start over (r0 has 1, r13 has 14, r14 has 1 again) against a
  // maximum of 15, so each room counts as open: neither empty nor full.
  for (int i = 0; i < 300; ++i) many.open_rooms.push_back({"r" + std::to_string(i), "1.0", 1 + i % 14, 15});
  // Raised together with the list: an entry whose `rooms` is below the rooms it lists, or above
  // its `max_rooms`, is refused on reading, and the sample's 3 and 100 would not do for 300 rooms.
  many.rooms = 300;
  many.max_rooms = 1000;
  const auto listed = service::decode_entry(service::encode_entry(many), &why);
  ASSERT_TRUE(listed) << why;
  ASSERT_EQ(listed->open_rooms.size(), service::max_published_rooms);
  // Every room left out is at most as full as every room listed.
  int emptiest_listed = 15;
  // The start value of 15 lies above any count generated here, so the minimum comes from a listed
  // room. All rooms hold 15, which lets the player count alone stand for how full one is.
  for (const auto& r : listed->open_rooms) emptiest_listed = std::min(emptiest_listed, r.players);
  for (const auto& r : many.open_rooms) {
    // Names r0 to r299 are unique, so a name is enough to tell whether a room was listed.
    const bool is_listed = std::any_of(listed->open_rooms.begin(), listed->open_rooms.end(),
                                       [&](const auto& l) { return l.name == r.name; });
    if (!is_listed) {
      // Equal is allowed: about 21 rooms share each count, and the cut may fall between rooms that
      // are equally full.
      EXPECT_LE(r.players, emptiest_listed) << r.name;
    }
  }
}

TEST(FleetEntry, WebSocketAddressesARedirectCanCarry) {
  struct Case {
    std::string address;
    bool ok;
  };
  const Case cases[] = {
      {"ws://10.0.0.1:5056", true},
      {"wss://eu-3.example.net", true},
      {"wss://eu-3.example.net/play/v1_a.b~c-d", true},
      {"wss://eu-3.example.net:8443/", true},
      {"ws://" + std::string(59, 'h'), true},  // 64 bytes
      {"ws://" + std::string(60, 'h'), false},
      {"ws://", false},
      {"ws:///play", false},
      {"ws://:5056", false},
      {"ws://h:", false},
      {"ws://h:65536", false},
      {"ws://a_b:5056", false},
      {"ws://user@h:5056", false},
      {"ws://h/p q", false},
      {"ws://h/p%20", false},
      {"WS://h:5056", false},
      {"h:5056", false},
  };
  for (const Case& c : cases) EXPECT_EQ(service::sendable_ws_address(c.address), c.ok) << c.address;
}

TEST(FleetEntry, AnEntryOutOfBoundsIsRefusedWhole) {
  const std::string good = service::encode_entry(sample());
  // Returns a changed copy and leaves `good` alone. Only the first match is replaced, so `from`
  // must be specific: the opening quote in "rooms" keeps it from matching max_rooms. A piece that
  // is no longer in the encoding fails by name, so a case cannot quietly turn into the good entry.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string e = good;
    const auto at = e.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return e.replace(at, from.size(), to);
  };
  struct Case {
    std::string entry;
    const char* why;  // a piece of the reason given
  };
  // Each edited entry breaks one rule and leaves the rest valid, so the reason given can be pinned
  // to that rule. The last one pads with spaces before the closing brace: still valid JSON, and
  // only its length is wrong.
  const Case cases[] = {
      {"not json", "JSON"},
      {"[1,2]", "JSON object"},
      {with("\"id\":\"0123456789abcdef\"", "\"id\":\"\""), "'id'"},
      {with("\"id\":\"0123456789abcdef\"", "\"id\":\"" + std::string(25, 'a') + "\""), "'id'"},
      {with("\"id\":\"0123456789abcdef\"", "\"id\":\"a b\""), "'id'"},
      {with("eu-3.example.net:5055", "ab"), "address"},
      {with("eu-3.example.net:5055", "a:0"), "address"},
      {with("eu-3.example.net:5055", std::string(61, 'h') + ":5055"), "address"},
      {with("eu-3.example.net:5055", "eu_3:5055"), "address"},
      {with("wss://eu-3.example.net/play", ""), "ws_address"},
      {with("wss://eu-3.example.net/play", "eu-3.example.net:8443"), "ws_address"},  // no scheme
      {with("wss://eu-3.example.net/play", "http://eu-3.example.net/play"), "ws_address"},
      {with("wss://eu-3.example.net/play", "wss://eu-3.example.net:0/play"), "ws_address"},
      {with("wss://eu-3.example.net/play", "wss://eu-3.example.net/play?x=1"), "ws_address"},
      {with("wss://eu-3.example.net/play", "wss://" + std::string(59, 'h')), "ws_address"},
      {with("\"wss://eu-3.example.net/play\"", "5056"), "'ws_address'"},
      {with("\"protocol\":\"4\"", "\"protocol\":\"four\""), "'protocol'"},
      {with("\"players\":31", "\"players\":-1"), "'players'"},
      {with("\"rooms\":3", "\"rooms\":101"), "'rooms'"},   // above its max_rooms
      {with("\"rooms\":3", "\"rooms\":1"), "open rooms"},  // fewer than it lists open
      {with("\"rooms\":3", "\"rooms\":3.5"), "'rooms'"},
      {with("\"max_rooms\":100", "\"max_rooms\":0"), "'max_rooms'"},
      {with("\"draining\":false", "\"draining\":0"), "'draining'"},
      {with("\"name\":\"named\"", "\"name\":\"" + std::string(100, 'n') + "\""), "'name'"},
      {with("\"name\":\"named\"", "\"name\":\"\""), "'name'"},
      {with("\"version\":\"2.0-beta\"", "\"version\":\"" + std::string(65, 'v') + "\""), "'version'"},
      {with("\"players\":14", "\"players\":15"), "'players'"},  // full: not open
      {with("\"players\":14", "\"players\":0"), "'players'"},   // empty rooms close
      {with("\"max\":32", "\"max\":33"), "'max'"},
      {with("\"open_rooms\":[", "\"open_rooms\":[1,"), "not an object"},
      {with("\"draining\":false,", ""), "no 'draining'"},
      {good.substr(0, good.size() - 1) + std::string(service::max_entry_bytes, ' ') + "}", "longer than"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason left by an earlier one cannot satisfy the search below.
    std::string why;
    // The message shows only the first 120 characters, which keeps the padded entry from flooding
    // the log.
    EXPECT_FALSE(service::decode_entry(c.entry, &why)) << c.entry.substr(0, 120);
    EXPECT_NE(why.find(c.why), std::string::npos) << why << " for " << c.entry.substr(0, 120);
  }
}

}  // namespace
}  // namespace bb::test
