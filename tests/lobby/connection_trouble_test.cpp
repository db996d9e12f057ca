// Connection trouble never strands the player: each way a connection fails or ends (no service at
// start, the service stopping in a match, a server killed in a match, the service coming back, an
// address that never answers, another protocol version) leads to a readable state, an automatic new attempt with a
// countdown, and PLAY that accepts presses only once the service's lobby is reached. EXIT always leaves the match, and
// a region pick always starts a new attempt.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "lobby/connect_and_join_random.hpp"
#include "lobby/connect_lobby.hpp"
#include "lobby/connection_notes.hpp"
#include "lobby/lobby_status.hpp"
#include "platform/device/reachability.hpp"
#include "platform/net/protocol/codec.hpp"
#include "platform/net/protocol/limits.hpp"
#include "tests/lobby/online_device.hpp"
#include "tests/support/net/scripted_service.hpp"
#include "tests/support/net/silent_udp_port.hpp"
#include "tests/support/server_process.hpp"

namespace bb {
using namespace boxbots;
namespace {

// A service of another protocol version: whatever a client sends, it answers VersionMismatch and
// lets the connection go, as the real service does with an old client.
test::ScriptedService::Answer other_version(const net::Operation&) {
  return {{net::Disconnect{net::DisconnectCause::version_mismatch}}, true};
}

struct ConnectionTroubleTest : ::testing::Test {
  ConnectionTroubleTest() {
    test::write_game_assets(folder);
    // The lobby with its status line and a PLAY button, and an EXIT in the match.
    folder.write("scenes/room_name.json", R"({"objects": [
      {"name": "Name", "components": [{"type": "TextInput"}]},
      {"name": "Status", "components": [{"type": "Text"}]},
      {"name": "Readable", "components": [{"type": "Text"}]},
      {"name": "Notice", "components": [{"type": "Text"}]},
      {"name": "Play", "components": [{"type": "Button", "on_click_target": "Lobby", "on_click_method": "Btn_Play"}]},
      {"name": "Panel", "children": [{"name": "Text", "components": [{"type": "Text"}]},
                                     {"name": "Title", "components": [{"type": "Text", "text": "CONNECTING"}]}]},
      {"name": "Region", "children": [{"name": "Caption", "components": [{"type": "Text"}]}],
       "components": [{"type": "Dropdown", "options": ["eu", "us", "asie"], "caption_text": "Region/Caption"}]},
      {"name": "Lobby", "components": [
        {"type": "Connect_Lobby", "inputName": "Name", "panel_connecting": "Panel",
         "text_connecting": "Panel/Text", "txt_status": "Status", "dropboxSV": "Region"},
        {"type": "LobbyStatus", "lobby": "Lobby", "txt_state": "Readable", "txt_notice": "Notice",
         "btn_play": "Play", "txt_panel_title": "Panel/Title"}]}]})");
    override_internet_reachability(Reachability::local_network);
  }
  ~ConnectionTroubleTest() override { override_internet_reachability(std::nullopt); }

  test::OnlineDevice& device(const std::string& eu_address) {
    test::DeviceSetup setup{{{"eu", eu_address}, {"us", "127.0.0.1:1"}, {"asie", asie.address()}}};
    setup.connect_timeout_ms = 600;  // unanswered attempts end within about a second
    // A second call destroys the previous device before building the new one, so references from
    // an earlier call must not be used after it.
    dev.emplace(folder, std::move(setup));
    return *dev;
  }
  // This and the helpers below dereference what they find, so room_name has to be the loaded scene
  // when they are called.
  static LobbyStatus& status() { return *find_object("Lobby")->get_component<LobbyStatus>(); }
  static Connect_Lobby& lobby() { return *find_object("Lobby")->get_component<Connect_Lobby>(); }
  static bool play_accepts() { return find_object("Play")->get_component<Button>()->accepts_input; }
  static std::string line() { return status().state_line(); }
  // The text Connect_Lobby writes through txt_status, as opposed to line(), which is LobbyStatus's
  // readable version.
  static std::string raw() { return find_object("Status")->get_component<Text>()->text; }
  static std::string panel_title() { return find_object("Panel/Title")->get_component<Text>()->text; }
  // Looks for the Lobby object before reading its line: the match scene has none, and frames may
  // pass there before the lobby is back.
  bool line_is(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(15)) {
    return dev->frames_until([&] { return find_object("Lobby") && line() == text; }, timeout);
  }
  // Matches only the beginning, so a text ending in "retrying in " fits whatever number of seconds
  // is left.
  bool line_starts(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(15)) {
    return dev->frames_until([&] { return find_object("Lobby") && line().rfind(text, 0) == 0; }, timeout);
  }

  test::AssetFolder folder;
  // Declared before dev and so destroyed after it: the device's client goes away while this
  // service still exists.
  test::LoopbackService asie;  // the region every test can switch to
  std::optional<test::OnlineDevice> dev;
};

TEST_F(ConnectionTroubleTest, NoServiceAtStartIsRetriedWithACountdownUntilItComesBack) {
  test::SilentUdpPort port;
  auto& d = device(port.address());
  LogCapture log;
  ASSERT_TRUE(d.load("room_name"));
  EXPECT_EQ(line(), "Connecting to Europe…");
  EXPECT_EQ(raw(), "Connecting") << "the raw state name stays where the lobby shows it";
  EXPECT_EQ(panel_title(), "CONNECTING");
  EXPECT_FALSE(play_accepts());

  ASSERT_TRUE(line_starts("Server unreachable · retrying in "));
  EXPECT_TRUE(log.contains("Cause: ConnectTimeout"));
  EXPECT_EQ(raw(), "Disconnected");
  EXPECT_EQ(panel_title(), "NOT CONNECTED") << "the heading over the raw state no longer says it is connecting";
  EXPECT_FALSE(play_accepts());
  EXPECT_EQ(scene_name(), "room_name");
  const float first_wait = status().seconds_to_retry();
  EXPECT_GT(first_wait, 1.0f);
  EXPECT_LE(first_wait, 2.0f);

  // The lobby loads itself again and makes a new attempt, which fails too: the wait doubles.
  ASSERT_TRUE(line_is("Connecting to Europe…"));
  EXPECT_TRUE(log.contains("Lobby: trying Europe again"));
  ASSERT_TRUE(line_starts("Server unreachable · retrying in "));
  EXPECT_GT(status().seconds_to_retry(), 3.0f);

  // The service comes up on that address: the next attempt gets in and PLAY works.
  test::LoopbackService server({}, port.release());
  ASSERT_TRUE(line_starts("Connected to Europe", std::chrono::seconds(20)));
  EXPECT_TRUE(d.client().in_lobby());
  EXPECT_TRUE(play_accepts());
  EXPECT_EQ(connection_notes().failed_attempts, 0);
  server.stop();
}

TEST_F(ConnectionTroubleTest, AnAttemptWithNoAnswerIsGivenUpAfterTheLobbysTimeLimit) {
  test::SilentUdpPort port;
  auto& d = device(port.address());
  ASSERT_TRUE(d.load("room_name"));
  status().give_up_seconds = 0.5f;  // well before the transport's own time-out
  LogCapture log;
  ASSERT_TRUE(line_starts("Server unreachable · retrying in ", std::chrono::seconds(5)));
  EXPECT_TRUE(log.contains_substring("giving up this attempt"));
  // The service did not answer in time: the log says so, not that this device hung up.
  EXPECT_TRUE(log.contains("Cause: ConnectTimeout"));
  EXPECT_FALSE(log.contains("Cause: ClientDisconnect"));
  EXPECT_EQ(d.client().state(), ConnectionState::disconnected);
}

TEST_F(ConnectionTroubleTest, ServiceStoppingMidMatchLeadsBackToTheLobbyWhichReconnectsWhenItReturns) {
  auto service = std::make_unique<test::LoopbackService>();
  const std::uint16_t port = service->port();
  auto& d = device("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(d.load("room_name"));
  ASSERT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
  find_object("Play")->get_component<Button>()->press();
  ASSERT_TRUE(d.frames_until([&] { return scene_name() == "room_game" && d.client().in_room(); }));

  service->stop();
  ASSERT_TRUE(d.frames_until([] { return scene_name() == "room_name"; }, std::chrono::seconds(15)));
  ASSERT_TRUE(line_starts("Server stopped"));
  ASSERT_TRUE(line_starts("Server stopped · retrying in "));
  EXPECT_FALSE(play_accepts());

  service = std::make_unique<test::LoopbackService>(service::ServiceConfig{}, port);
  ASSERT_TRUE(line_starts("Connected to Europe", std::chrono::seconds(20)));
  EXPECT_TRUE(play_accepts());
  service->stop();
}

TEST_F(ConnectionTroubleTest, AServerKilledMidMatchIsNoticedWithinSecondsAndSaidAtOnce) {
  // A real server process, killed outright: no goodbye reaches the player, only silence.
  test::ServerProcess server(BB_SERVER_BINARY, {"--port", "0", "--bind", "127.0.0.1"});
  const std::uint16_t port = server.port_after("listening on 127.0.0.1:");
  ASSERT_NE(port, 0);
  auto& d = device("127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(d.load("room_name"));
  ASSERT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
  find_object("Play")->get_component<Button>()->press();
  ASSERT_TRUE(d.frames_until([&] { return scene_name() == "room_game" && d.client().in_room(); }));
  d.run_for(1.5);  // the match settles: nothing of this device's is waiting for an answer
  LogCapture log;

  server.signal(SIGKILL);
  ASSERT_TRUE(server.exits_within(std::chrono::seconds(5)));
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(d.frames_until([] { return scene_name() == "room_name"; }, std::chrono::seconds(15)));
  const double noticed = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  std::cout << "a killed server was noticed after " << noticed << " s\n";
  RecordProperty("noticed_after_ms", static_cast<int>(noticed * 1000));
  // The transport gives up about 3 s after the service last spoke; it used to take 6 to 10 s.
  EXPECT_LT(noticed, 4.5);
  EXPECT_TRUE(log.contains("Disconnected from the match. Cause: ConnectionLost"));

  // Said on the lobby's first frame, while the lobby tries again; then the countdown.
  d.frame();
  EXPECT_EQ(line(), "Connection lost · connecting to Europe…");
  ASSERT_TRUE(line_starts("Connection lost · retrying in "));
  EXPECT_GT(status().seconds_to_retry(), 0.0f);
  EXPECT_FALSE(play_accepts());
  // The new attempt met silence too: that is what the log names, not this device's own doing.
  EXPECT_TRUE(log.contains("Cause: ConnectTimeout"));
  EXPECT_FALSE(log.contains_substring("ClientDisconnect"));
}

TEST_F(ConnectionTroubleTest, AnotherProtocolVersionIsNamedAndNotRetriedSoon) {
  test::ScriptedService other(other_version);
  auto& d = device(other.address());
  LogCapture log;
  ASSERT_TRUE(d.load("room_name"));
  ASSERT_TRUE(line_starts("Version differs: you test, server another version · retrying in "));
  EXPECT_TRUE(log.contains("Cause: VersionMismatch"));
  EXPECT_GT(status().seconds_to_retry(), 20.0f);
  EXPECT_FALSE(play_accepts());
}

TEST_F(ConnectionTroubleTest, ARegionPickStartsANewAttemptWhateverTheConnectionIsDoing) {
  test::SilentUdpPort port;
  enum class When { connecting, waiting_to_retry };
  for (When when : {When::connecting, When::waiting_to_retry}) {
    SCOPED_TRACE(when == When::connecting ? "while connecting" : "while waiting to retry");
    auto& d = device(port.address());
    d.store().set_string("server", "eu");
    ASSERT_TRUE(d.load("room_name"));
    if (when == When::waiting_to_retry) {
      ASSERT_TRUE(line_starts("Server unreachable · retrying in "));
    }
    lobby().setServer(2);
    ASSERT_TRUE(line_starts("Connected to Asia"));
    EXPECT_TRUE(d.client().in_lobby());
  }
}

TEST_F(ConnectionTroubleTest, ExitLeavesTheMatchWithOrWithoutARoom) {
  test::SilentUdpPort port;
  for (const bool service_there : {false, true}) {
    SCOPED_TRACE(service_there ? "in a room" : "no service, so no room");
    auto& d = device(port.address());
    d.store().set_string("server", service_there ? "asie" : "eu");
    // Straight into the match, which connects by itself.
    ASSERT_TRUE(d.load("room_game"));
    if (service_there) {
      ASSERT_TRUE(d.frames_until([&] { return d.client().in_room(); }));
    } else {
      d.run_for(0.5);
      EXPECT_FALSE(d.client().in_room());
    }
    ConnectAndJoinRandom::In()->Btn_Exit();
    ASSERT_TRUE(d.frames_until([] { return scene_name() == "room_name"; }));
    EXPECT_EQ(d.client().is_connected(), service_there) << "leaving the room keeps the connection";
  }
}

TEST_F(ConnectionTroubleTest, ThePlayerIsToldWhyTheIdleRuleSentThemBack) {
  for (const bool closed_by_master : {true, false}) {
    SCOPED_TRACE(closed_by_master ? "another device, the master, closed this one" : "this device was the idle master");
    auto& d = device(asie.address());
    d.store().set_string("server", "asie");
    ASSERT_TRUE(d.load("room_game"));
    ASSERT_TRUE(d.frames_until([&] { return d.client().in_room(); }));
    if (closed_by_master) {
      ConnectAndJoinRandom::In()->on_disconnected(DisconnectCause::closed_by_master);
    } else {
      d.store().set_int("returned_for_idle", 1);  // what the match's idle warning leaves
      ConnectAndJoinRandom::In()->on_disconnected(DisconnectCause::client_disconnect);
    }
    d.frame();
    ASSERT_EQ(scene_name(), "room_name");
    const std::string notice = find_object("Notice")->get_component<Text>()->text;
    EXPECT_EQ(notice, "Returned to the lobby: your robot neither moved\nnor aimed for over 30 s");
    EXPECT_FALSE(d.store().has_key("returned_for_idle"));
    // Said once: the next lobby has nothing to add.
    ASSERT_TRUE(d.load("room_name"));
    EXPECT_EQ(find_object("Notice")->get_component<Text>()->text, "");
  }
}

}  // namespace
}  // namespace bb
