// The command-line face of the lobby: --server REGION=HOST:PORT.

#include <gtest/gtest.h>

#include "lobby/lobby_options.hpp"

namespace bb {
namespace {

// Runs each text against an empty map, so its size afterwards also shows that a refused option
// adds nothing.
TEST(ServerOption, TakesAKnownRegionAndAHostWithAPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* region;
  };
  // The port limits are tried from both sides: 1 and 65535 pass, 0 and 65536 do not. "asia" fails
  // because the region's key is spelled "asie".
  for (const Case& c : {Case{"eu=127.0.0.1:7777", true, "eu"}, Case{"asie=rooms.example:1", true, "asie"},
                        Case{"us=[::1]:65535", true, "us"}, Case{"asia=host:7777", false, ""},
                        Case{"eu=host", false, ""}, Case{"eu=:7777", false, ""}, Case{"eu=host:0", false, ""},
                        Case{"eu=host:65536", false, ""}, Case{"eu=host:77x", false, ""},
                        Case{"host:7777", false, ""}}) {
    SCOPED_TRACE(c.text);
    std::map<std::string, std::string, std::less<>> regions;
    EXPECT_EQ(add_server_option(regions, c.text), c.ok);
    EXPECT_EQ(regions.size(), c.ok ? 1u : 0u);
    if (c.ok) {
      EXPECT_EQ(regions.begin()->first, c.region);
    }
  }
  // Starts with a value present, to show that an option replaces it and that a later option
  // replaces an earlier one.
  std::map<std::string, std::string, std::less<>> regions{{"eu", "embedded"}};
  ASSERT_TRUE(add_server_option(regions, "eu=a:1"));
  ASSERT_TRUE(add_server_option(regions, "eu=b:2"));
  EXPECT_EQ(regions.at("eu"), "b:2") << "the last one given wins";
}

}  // namespace
}  // namespace bb
