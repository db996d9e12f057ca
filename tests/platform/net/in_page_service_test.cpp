// The network client against the room service running in the same process with no transport
// (the browser build's offline play): the client runs the service whenever it looks for input,
// and everything a match needs goes through it as it would through a socket.

#include <gtest/gtest.h>

#include "service/local_host.hpp"
#include "tests/support/net/net_fixture.hpp"

namespace bb::test {
namespace {

struct InPageServiceTest : ::testing::Test {
  NetAssets assets;
  // Made and ended on the device's thread, as in a page: the slot is shared with the client's
  // options, which open a connection to whatever host it holds.
  std::shared_ptr<std::shared_ptr<service::LocalHost>> host = std::make_shared<std::shared_ptr<service::LocalHost>>();
  int opened = 0;

  std::unique_ptr<ClientThread> device() {
    NetworkClientOptions options;
    options.regions = {{"eu", "embedded"}};
    options.open_embedded_pipe = [slot = host, this]() -> std::shared_ptr<net::LocalPipe> {
      ++opened;
      if (!*slot) *slot = std::make_shared<service::LocalHost>(service::ServiceConfig{});
      return (*slot)->open();
    };
    return std::make_unique<ClientThread>(assets.str(), std::move(options));
  }
  service::ServiceStats stats(ClientThread& d) {
    return d.run([this](Device&) { return *host ? (*host)->stats() : service::ServiceStats{}; });
  }
};

TEST_F(InPageServiceTest, AMatchGoesThroughTheServiceInThePage) {
  auto a = device();
  a->run([](Device& d) {
    d.client.set_nickname("solo");
    d.client.set_property("score", 4);
    d.client.connect("eu", "1.0");
  });
  ASSERT_TRUE(a->wait_event("joined_lobby"));
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(a->enter_room());
  const std::int32_t view = a->run([](Device& d) {
    SceneObject* o = d.client.instantiate("Bot", {3, 4, 0}, identity_rotation(), 0, {std::int32_t{7}});
    return o ? o->get_component<NetworkView>()->view_id() : 0;
  });
  ASSERT_NE(view, 0);
  // What the service relays back to its one member: the player as the room sees it, and the
  // answer to a ping (the round trip is a frame or two).
  ASSERT_TRUE(a->wait_until([](Device& d) { return d.client.ping_ms() > 0 || d.client.players().size() == 1; }));
  a->run([](Device& d) {
    ASSERT_EQ(d.client.players().size(), 1u);
    EXPECT_EQ(d.client.players()[0].nickname, "solo");
    EXPECT_TRUE(d.client.is_master());
  });
  EXPECT_EQ(stats(*a).rooms, 1u);
  a->run([](Device& d) { d.client.leave_room(); });
  ASSERT_TRUE(a->wait_event("left_room"));
  ASSERT_TRUE(a->wait_until([](Device& d) { return d.client.in_lobby(); }));
  EXPECT_EQ(stats(*a).rooms, 0u);

  // An orderly end, then a new connection to the same service.
  a->run([](Device& d) { d.client.disconnect(); });
  ASSERT_TRUE(a->wait_event("disconnected:ClientDisconnect"));
  EXPECT_EQ(stats(*a).connections, 0u);
  a->run([](Device& d) { d.client.connect("eu", "1.0"); });
  ASSERT_TRUE(a->wait_until([](Device& d) { return d.log.count("joined_lobby") == 2; }));
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(stats(*a).connections, 1u);
}

TEST_F(InPageServiceTest, TheServiceGoingEndsTheConnectionWithItsCause) {
  auto a = device();
  a->run([](Device& d) { d.client.connect("eu", "1.0"); });
  ASSERT_TRUE(a->wait_event("joined_lobby"));
  ASSERT_TRUE(a->enter_room());
  a->run([this](Device&) { host->reset(); });
  ASSERT_TRUE(a->wait_event("disconnected:ServerShutdown"));
  EXPECT_EQ(a->run([](Device& d) { return std::string(d.client.state_name()); }), "Disconnected");
}

TEST_F(InPageServiceTest, WithoutAServiceTheAttemptFailsAtOnce) {
  NetworkClientOptions options;
  options.open_embedded_pipe = [] { return std::shared_ptr<net::LocalPipe>(); };
  ClientThread a(assets.str(), options);
  a.run([](Device& d) { d.client.connect_to_address("embedded", "1.0"); });
  ASSERT_TRUE(a.wait_event("connection_failed:EmbeddedServiceUnavailable"));
}

}  // namespace
}  // namespace bb::test
