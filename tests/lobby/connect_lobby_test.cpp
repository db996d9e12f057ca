// The lobby against the real room service: stored defaults, the one connection attempt per scene
// load to the stored region, the status texts and connecting panel, the region change and where
// lost connections lead, and the ways into the match and the editor.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "lobby/connect_lobby.hpp"
#include "lobby/lobby_options.hpp"
#include "platform/device/reachability.hpp"
#include "tests/lobby/online_device.hpp"

namespace bb {
using namespace boxbots;
namespace {

// "vobu" and a number from 100 to 999.
bool is_fresh_nickname(const std::string& s) {
  // The length test comes first so that the fixed indexes below stay inside the string: four
  // letters plus three digits make 7. Refusing a leading '0' is what turns "three digits" into 100
  // to 999: "vobu555" passes, "vobu099" does not.
  if (s.size() != 7 || s.compare(0, 4, "vobu") != 0 || s[4] == '0') return false;
  for (std::size_t i = 4; i < 7; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Each region reaches the service only where a test says so; "eu" and "us" lead nowhere unless
// pointed at it.
struct LobbyTest : ::testing::Test {
  LobbyTest() {
    // The assets must be on disk before a device is built from the folder. room_start, where a
    // lost connection can lead, needs no objects because the tests look only at the scene's name.
    test::write_game_assets(folder);
    folder.write("scenes/room_start.json", R"({"objects": []})");
  }
  // The override is set through a free function and is not part of a device, so it is cleared here
  // to keep one test's network state out of the next.
  ~LobbyTest() override { override_internet_reachability(std::nullopt); }
  test::OnlineDevice& device(std::map<std::string, std::string, std::less<>> regions) {
    // emplace destroys the previous device before it builds the new one. Loops over cases
    // therefore start each case on a new device, and a reference returned by an earlier call must
    // no longer be used.
    dev.emplace(folder, test::DeviceSetup{std::move(regions)});
    return *dev;
  }
  test::OnlineDevice& device_on_all_regions() {
    return device({{"eu", service.address()}, {"us", service.address()}, {"asie", service.address()}});
  }
  // Looked up on every call, because a scene load replaces the component. It dereferences the
  // result unchecked, so call it only while a scene with a Lobby object is loaded.
  static Connect_Lobby& lobby() { return *find_object("Lobby")->get_component<Connect_Lobby>(); }
  static bool panel_shown() { return lobby().panel_connecting->active_self(); }

  // Members are destroyed in reverse order: the device goes first, while the service it talks to
  // and the folder it was given still exist.
  test::AssetFolder folder;
  test::LoopbackService service;
  std::optional<test::OnlineDevice> dev;
};

TEST_F(LobbyTest, FirstLaunchStoresEuropeAndAFreshNicknameAndShowsThem) {
  auto& d = device_on_all_regions();
  ASSERT_TRUE(d.load("room_name"));
  EXPECT_EQ(d.store().get_string("server"), "eu");
  EXPECT_EQ(lobby().dropboxSV->caption_text->text, "eu");
  EXPECT_EQ(lobby().dropboxSV->value(), 0);
  const std::string name = d.store().get_string("name");
  EXPECT_TRUE(is_fresh_nickname(name)) << name;
  EXPECT_EQ(lobby().inputName->text(), name);
  EXPECT_EQ(d.client().background_timeout(), 200.0f);

  // Later launches keep what is stored.
  d.store().set_string("name", "  ");
  // Neither stored value is a default, so a lobby that wrote its defaults again would show. The
  // blank name counts as stored too: only a missing one is replaced on loading.
  d.store().set_string("server", "asie");
  ASSERT_TRUE(d.load("room_name"));
  EXPECT_EQ(lobby().inputName->text(), "  ");
  EXPECT_EQ(lobby().dropboxSV->caption_text->text, "asie");
  EXPECT_EQ(lobby().dropboxSV->value(), 0) << "the caption changes, not the selection";
}

TEST_F(LobbyTest, ConnectsOnceToTheStoredRegionWithTheCatalogueVersion) {
  struct Case {
    const char* stored;
    bool reaches_service;
  };
  // "asie" is the code the lobby knows and "asia" is not. The "asia" address does lead to the
  // service, so its failure can come only from the code, not from an unreachable address.
  for (const Case& c : {Case{"eu", false}, Case{"us", false}, Case{"asie", true}, Case{"asia", false}}) {
    SCOPED_TRACE(c.stored);
    // Only the stored region's own address leads to the service.
    std::map<std::string, std::string, std::less<>> regions{{"eu", "127.0.0.1:1"},
                                                            {"us", "127.0.0.1:1"},
                                                            {"asie", "127.0.0.1:1"},
                                                            {"asia", service.address()}};
    if (c.reaches_service) regions[c.stored] = service.address();
    auto& d = device(regions);
    d.store().set_string("server", c.stored);
    ASSERT_TRUE(d.load("room_name"));
    EXPECT_TRUE(panel_shown());
    // The 5000 ms is an upper limit that ends as soon as the lobby is reached. The 600 ms is
    // waited out in full, to show that no connection arrives.
    const bool reached = d.frames_until([&] { return d.client().in_lobby(); },
                                        std::chrono::milliseconds(c.reaches_service ? 5000 : 600));
    EXPECT_EQ(reached, c.reaches_service);
    // One more frame lets the lobby react to the state the client has just reached before the
    // panel and texts are compared with it.
    d.frame();
    EXPECT_EQ(panel_shown(), !c.reaches_service);
    // For "eu" and "us" the state is left open, since the attempt may still be running or have
    // failed by now; the texts only have to agree with it.
    const std::string state(d.client().state_name());
    EXPECT_EQ(find_object("Status")->get_component<Text>()->text, state);
    EXPECT_EQ(lobby().text_connecting->text, state);
    if (c.reaches_service) {
      EXPECT_EQ(state, "JoinedLobby");
    }
    if (std::string(c.stored) == "asia") {
      EXPECT_EQ(state, "Disconnected") << "an unknown code makes no attempt";
    }
  }
}

TEST_F(LobbyTest, ComingBackWhileConnectedHidesThePanelAtOnceAndMakesNoNewAttempt) {
  auto& d = device_on_all_regions();
  ASSERT_TRUE(d.connect_and_wait("eu"));
  // No frame runs between this load and the panel check, so the panel has to be hidden by the load
  // itself.
  ASSERT_TRUE(d.engine().load_scene_now("room_name"));
  EXPECT_FALSE(panel_shown());
  d.run_for(0.5);
  EXPECT_TRUE(d.client().in_lobby());
  EXPECT_FALSE(panel_shown());
}

TEST_F(LobbyTest, PlayStoresTheNameAsTypedAndEntersTheMatch) {
  struct Case {
    const char* typed;
    const char* stored;  // null: a fresh nickname
  };
  // Only a truly empty field gets a generated name. Blanks count as a name and nothing is trimmed,
  // so " Ada " keeps both its spaces.
  for (const Case& c : {Case{"", nullptr}, Case{"   ", "   "}, Case{" Ada ", " Ada "}}) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    auto& d = device_on_all_regions();
    ASSERT_TRUE(d.load("room_name"));
    ASSERT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
    lobby().inputName->set_text(c.typed);
    lobby().Btn_Play();
    const std::string stored = d.store().get_string("name");
    if (c.stored) {
      EXPECT_EQ(stored, c.stored);
    } else {
      EXPECT_TRUE(is_fresh_nickname(stored)) << stored;
    }
    EXPECT_EQ(lobby().inputName->text(), stored);
    EXPECT_EQ(d.client().nickname(), stored);
    d.frame();
    EXPECT_EQ(scene_name(), "room_game");
    EXPECT_TRUE(d.frames_until([&] { return d.client().in_room(); }));
  }
}

TEST_F(LobbyTest, EditorButtonLoadsTheEditor) {
  auto& d = device_on_all_regions();
  ASSERT_TRUE(d.load("room_name"));
  lobby().RoomCraft();
  d.frame();
  EXPECT_EQ(scene_name(), "room_craft");
}

TEST_F(LobbyTest, PickingARegionStoresItAndReconnectsThereWithNetwork) {
  struct Case {
    int index;
    const char* stored;
    const char* line;  // empty: none
  };
  // Index 7 matches no region: the stored "eu" stays and no "Re" line is logged, yet the lobby
  // still reconnects. Picking "eu" while it is already stored reconnects as well.
  for (const Case& c : {Case{2, "asie", "Re ASIE"}, Case{1, "us", "Re US"}, Case{0, "eu", "Re EU"},
                        Case{0, "eu", "Re EU"}, Case{7, "eu", ""}}) {
    SCOPED_TRACE(c.index);
    override_internet_reachability(Reachability::local_network);
    auto& d = device_on_all_regions();
    d.store().set_string("server", "eu");
    ASSERT_TRUE(d.load("room_name"));
    ASSERT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
    // Started only once the lobby is reached, so the counts below cover the pick and not the first
    // connection.
    LogCapture log;
    lobby().setServer(c.index);
    EXPECT_EQ(d.store().get_string("server"), c.stored);
    if (*c.line) {
      EXPECT_TRUE(log.contains(c.line));
    }
    EXPECT_EQ(log.count("Re ASIE") + log.count("Re US") + log.count("Re EU"), *c.line ? 1u : 0u);
    EXPECT_TRUE(log.contains("setServer"));
    EXPECT_EQ(lobby().str_server, c.stored);
    EXPECT_TRUE(lobby().dis_recon);
    // The lobby reloads itself and connects again, to the stored region.
    ASSERT_TRUE(d.frames_until([&] { return log.contains("OnDisconnected"); }));
    d.frame();
    EXPECT_EQ(scene_name(), "room_name");
    // The flag was true just after the pick, so false here shows that the scene reload built a new
    // component.
    EXPECT_FALSE(lobby().dis_recon) << "a fresh lobby";
    EXPECT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
    EXPECT_EQ(lobby().dropboxSV->caption_text->text, c.stored);
  }
}

TEST_F(LobbyTest, ANicknameTypedInTheShippedLobbyIsKeptThroughARegionPickOrAVisitToTheEditor) {
  std::ifstream shipped(std::string(BB_ASSETS_DIR) + "/scenes/room_name.json");
  std::stringstream text;
  text << shipped.rdbuf();
  folder.write("scenes/room_name.json", text.str());
  override_internet_reachability(Reachability::local_network);
  struct Case {
    const char* typed;
    bool region_pick;  // else the editor, and back
    const char* kept;
  };
  for (const Case& c : {Case{"Ada", true, "Ada"}, Case{"Bo b", false, "Bo b"}, Case{"", true, "vobu555"}}) {
    SCOPED_TRACE(std::string("'") + c.typed + "'");
    auto& d = device_on_all_regions();
    d.store().set_string("name", "vobu555");
    ASSERT_TRUE(d.load("room_name"));
    ASSERT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
    TextInput& field = *lobby().inputName;
    field.focus();
    // The field already holds "vobu555". Selecting it all and erasing makes the typed text replace
    // that name instead of adding to it, and leaves the field empty for the "" case.
    field.select_all();
    KeyPress erase;
    erase.key = Key::backspace;
    field.apply(erase);
    field.type(c.typed);  // as typed, the field still focused
    if (c.region_pick) {
      lobby().dropboxSV->pick(2);
      // The disconnect has to be seen first; otherwise the next wait could succeed at once on the
      // old connection. That wait also checks for the Lobby object before anything uses it.
      ASSERT_TRUE(d.frames_until([&] { return d.client().state() == ConnectionState::disconnected; }));
      ASSERT_TRUE(d.frames_until([&] { return find_object("Lobby") && d.client().in_lobby(); }));
    } else {
      lobby().RoomCraft();
      d.frame();
      ASSERT_EQ(scene_name(), "room_craft");
      ASSERT_TRUE(d.load("room_name"));
    }
    EXPECT_EQ(lobby().inputName->text(), c.kept) << "an empty field keeps the stored name";
    EXPECT_EQ(d.store().get_string("name"), c.kept);
  }
}

TEST_F(LobbyTest, LostConnectionGoesToTheStartScreenUnlessARegionWasJustPickedWithNetwork) {
  struct Case {
    bool picked_region;
    Reachability reach;
    const char* lands_in;
  };
  // Staying in the lobby needs both a pick and a network, so each of the first two cases lacks one
  // of them. Carrier data counts as a network just as a local one does.
  for (const Case& c :
       {Case{false, Reachability::local_network, "room_start"}, Case{true, Reachability::not_reachable, "room_start"},
        Case{true, Reachability::carrier_data, "room_name"}}) {
    SCOPED_TRACE(c.lands_in);
    override_internet_reachability(c.reach);
    auto& d = device_on_all_regions();
    ASSERT_TRUE(d.load("room_name"));
    ASSERT_TRUE(d.frames_until([&] { return d.client().in_lobby(); }));
    LogCapture log;
    if (c.picked_region)
      lobby().setServer(0);
    else
      d.client().disconnect();  // as a lost connection reaches the lobby
    ASSERT_TRUE(d.frames_until([&] { return log.contains("OnDisconnected"); }));
    d.frame();
    EXPECT_EQ(scene_name(), c.lands_in);
  }
}

TEST_F(LobbyTest, AutoplayPressesPlayAgainWheneverTheLobbyIsReady) {
  lobby_options().autoplay = true;
  auto& d = device_on_all_regions();
  ASSERT_TRUE(d.load("room_name"));
  EXPECT_TRUE(d.frames_until([] { return scene_name() == "room_game"; }));
  EXPECT_TRUE(d.frames_until([&] { return d.client().in_room(); }));
  d.client().leave_room();  // as an idle removal or the end of a match brings the player back
  // Waiting for the lobby first proves that the player really came back, so the match found next
  // is a second one and not the one just left.
  ASSERT_TRUE(d.frames_until([] { return scene_name() == "room_name"; }));
  EXPECT_TRUE(d.frames_until([&] { return scene_name() == "room_game" && d.client().in_room(); }))
      << "played again from the lobby";
  // The option does not belong to the device, so it is switched off again for the tests that
  // follow.
  lobby_options().autoplay = false;
}

}  // namespace
}  // namespace bb
