// Host names in addresses are looked up off the frame: with a name server that never answers
// (a resolver given to the client that holds every lookup of one name), frames keep coming while
// the attempt waits, and it ends with a clear cause by its deadline, whether the game connected
// to that name itself or a service redirected it there.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/net/protocol/protocol.hpp"
#include "tests/support/net/net_fixture.hpp"
#include "tests/support/net/scripted_service.hpp"

namespace bb::test {
namespace {

constexpr std::uint32_t deadline_ms = 1000;

// "here.test" is loopback, "never.answers.test" is held unanswered (for at most `hold`, so that a
// lookup run on the frame would stall frames rather than hang the test), anything else has no
// address. Shared with the lookup threads, which may outlive the test's wait.
struct NameServer {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  std::atomic<int> held{0};
  static constexpr auto hold = std::chrono::seconds(4);

  static NetworkClientOptions options(std::shared_ptr<NameServer> server) {
    NetworkClientOptions o;
    o.connect_timeout_ms = deadline_ms;
    o.resolve_host = [server](const std::string& host) -> std::optional<std::string> {
      if (host == "here.test") return "127.0.0.1";
      if (host != "never.answers.test") return std::nullopt;
      ++server->held;
      std::unique_lock lock(server->mutex);
      server->opened.wait_for(lock, hold, [&] { return server->open; });
      return std::nullopt;
    };
    return o;
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

// A service that welcomes every client and answers each random join with a redirect to
// `target`, as a fleet whose directory names a host would.
class RedirectingService {
 public:
  explicit RedirectingService(std::string target)
      : service_([this, target = std::move(target)](const net::Operation& op) {
          ScriptedService::Answer a;
          if (std::holds_alternative<net::Hello>(op)) a.events.push_back(net::Welcome{net::protocol_version, "test"});
          if (std::holds_alternative<net::JoinLobby>(op)) a.events.push_back(net::LobbyJoined{});
          if (std::holds_alternative<net::JoinRandomRoom>(op)) {
            ++redirects_;
            a.events.push_back(net::Redirect{target, ""});
          }
          return a;
        }) {}
  std::string address() const { return service_.address(); }
  int redirects() const { return redirects_; }

 private:
  std::atomic<int> redirects_{0};
  ScriptedService service_;  // after the count it keeps
};

struct HostLookupTest : ::testing::Test {
  NetAssets assets;
  LoopbackService service;
  std::shared_ptr<NameServer> names = std::make_shared<NameServer>();
  std::unique_ptr<ClientThread> device = std::make_unique<ClientThread>(assets.str(), NameServer::options(names));
  LogCapture log;

  ~HostLookupTest() override { names->release(); }

  static std::int64_t frame(ClientThread& d) {
    return d.run([](Device& dev) { return dev.engine->clock().frame; });
  }

  // While `waiting` holds on the device, frames go on; then `event` comes by the deadline (with
  // room for a loaded machine).
  void frames_go_on_until(const std::string& event, const std::function<bool(Device&)>& waiting) {
    const std::int64_t first = frame(*device);
    std::this_thread::sleep_for(std::chrono::milliseconds(deadline_ms / 2));
    ASSERT_TRUE(device->run(waiting)) << "still waiting for the lookup half-way to its deadline";
    EXPECT_GT(frame(*device) - first, 20) << "frames stalled while a lookup waited";
    ASSERT_TRUE(device->wait_event(event, std::chrono::milliseconds(deadline_ms * 3)));
    EXPECT_EQ(names->held, 1);
  }
};

TEST_F(HostLookupTest, AHostNameIsLookedUpOffTheFrameAndItsAnswerUsed) {
  struct Case {
    std::string host, event;
  } cases[] = {
      {"here.test", "joined_lobby"},
      {"nowhere.test", "connection_failed:InvalidAddress"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    device->run([&](Device& d) {
      d.log.events.clear();
      EXPECT_TRUE(d.client.connect_to_address(c.host + ":" + std::to_string(service.port()), "1.0"));
    });
    ASSERT_TRUE(device->wait_event(c.event));
    device->run([](Device& d) { d.client.disconnect(); });
    ASSERT_TRUE(device->wait_until([](Device& d) { return d.client.state() == ConnectionState::disconnected; }));
  }
  EXPECT_TRUE(log.contains_substring("host nowhere.test does not resolve"));
  // And the system's own resolver, for a name every machine has.
  auto plain = std::make_unique<ClientThread>(assets.str());
  EXPECT_TRUE(plain->enter_lobby("localhost:" + std::to_string(service.port())));
}

TEST_F(HostLookupTest, AnUnansweredLookupEndsTheAttemptByItsDeadlineWhileFramesGoOn) {
  device->run([](Device& d) { EXPECT_TRUE(d.client.connect_to_address("never.answers.test:5055", "1.0")); });
  frames_go_on_until("connection_failed:ConnectTimeout",
                     [](Device& d) { return d.client.state() == ConnectionState::connecting; });
  EXPECT_TRUE(log.contains_substring("the lookup of never.answers.test gave no answer within 1000 ms"));
  // The held lookup does not keep the client from a new attempt elsewhere.
  EXPECT_TRUE(device->enter_lobby(service.address()));
}

TEST_F(HostLookupTest, ARedirectToANameThatNeverAnswersFallsBackHomeByTheDeadlineWhileFramesGoOn) {
  RedirectingService home("never.answers.test:5055");
  ASSERT_TRUE(device->enter_lobby(home.address()));
  device->run([](Device& d) { d.client.join_random_room(); });
  ASSERT_TRUE(device->wait_until([&](Device&) { return home.redirects() == 1; }));
  // Home again, the client follows no more redirects for this join and the game hears it failed.
  frames_go_on_until("join_random_failed:NoMatchFound",
                     [](Device& d) { return d.client.state() == ConnectionState::joining_room; });
  EXPECT_TRUE(
      log.contains_substring("cannot reach never.answers.test:5055 (the lookup of never.answers.test gave no "
                             "answer within 1000 ms); back to " +
                             home.address()));
  device->run([](Device& d) {
    EXPECT_EQ(d.log.count("joined_lobby"), 1u) << "the move is invisible to the game";
    EXPECT_TRUE(d.client.in_lobby());
  });
}

}  // namespace
}  // namespace bb::test
