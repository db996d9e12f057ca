// Writes the fuzz targets' seed corpus: one file per message of each decoder, named after the
// message, and a packet of several messages back to back; and pairs of state updates as the game
// client writes them. Run it again whenever the wire format changes (the build keeps it
// compiling: bb_fuzz_make_corpus):
//   build/debug/tests/service/bb_fuzz_make_corpus fuzz/corpus

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/protocol/codec.hpp"
#include "platform/net/state_payload.hpp"

namespace {

using namespace bb::net;
using Bytes = std::vector<std::uint8_t>;

// A robot driving round a bend as the game client writes its updates (a fire flag and an aim
// after the pose), 20 a second: full ones in its first second, then written against those before.
// Each with the unused bits of its last byte.
std::vector<std::pair<Bytes, std::uint8_t>> robot_updates(bool with_stream = true, bool tilted = false) {
  namespace nd = bb::net_detail;
  nd::StateSender sender(nd::QuantisedPose{});
  std::vector<std::pair<Bytes, std::uint8_t>> out;
  for (int k = 0; k < 30; ++k) {
    const float heading = 30.0f + 6.0f * float(k);
    const bb::Vec3 at{-20.0f + 0.22f * float(k), 10.0f + 0.05f * float(k * k), tilted ? 1.5f : 0.0f};
    const bb::Quat turn = tilted ? bb::quat_from_euler({20, 5, heading}) : bb::quat_from_z(heading);
    bb::StateStream stream;
    if (with_stream) {
      stream.write(k > 4);
      stream.write(std::int32_t(-40 + 3 * k));
    }
    Bytes bytes;
    const std::size_t bits = sender.write(1000 + 25 * k, nd::quantise(at, turn), stream.values(), bytes);
    out.emplace_back(bytes, std::uint8_t(bytes.size() * 8 - bits));
  }
  return out;
}
StateEntry robot_state(std::int32_t view_id, std::size_t update) {
  const auto [bytes, unused] = robot_updates()[update];
  return {view_id, bytes, unused};
}

Instantiate robot(std::int32_t actor) {
  return Instantiate{make_view_id(actor, 1),   "Player", {59.5F, -60.0F, 0.0F},
                     {0, 0, 0.7071F, 0.7071F}, 0,        {std::int32_t{300017}, std::string("vobu123")}};
}

std::vector<Operation> operations() {
  return {
      Hello{protocol_version, "1.0.4", "vobu123"},
      JoinLobby{},
      JoinRandomRoom{},
      CreateRoom{"", 15, true, true},
      LeaveRoom{false},
      SetNickname{"vobu123"},
      SetPlayerProperty{{"score", 12}},
      SetMaster{2},
      CloseConnection{3},
      robot(1),
      Destroy{make_view_id(1, 1)},
      Rpc{make_view_id(1, 1), "aiscore", {std::int32_t{42}, 1.5F, true, std::string("x")}},
      State{{robot_state(make_view_id(1, 1), 25), robot_state(make_view_id(1, 7), 0)}},
      LoadScene{"room_game"},
      Ping{123456},
      JoinRoom{"5bf10135f84ed7a3-1"},
  };
}

std::vector<Event> events() {
  return {
      Welcome{protocol_version, "eu"},
      LobbyJoined{},
      JoinFailed{JoinFailCause::no_match_found},
      RoomJoined{"room-1", 2, 1, 15, true, true, "room_game", {{1, "a", {{"score", 3}}}, {2, "b", {}}}},
      LeftRoom{},
      PlayerJoined{{4, "late", {{"score", 0}}}},
      PlayerLeft{4, false},
      MasterChanged{2},
      PropertyChanged{2, {"score", 99}},
      NicknameChanged{2, "renamed"},
      Instantiated{3, robot(3), 2500},
      Destroyed{make_view_id(3, 1)},
      RpcEvent{1, Rpc{make_view_id(3, 1), "addkill", {}}},
      StateEvent{
          {robot_state(make_view_id(3, 1), 25), robot_state(make_view_id(5, 1), 0), {make_view_id(6, 2), {}, 0}}},
      SceneLoad{"room_game"},
      Disconnect{DisconnectCause::server_shutdown},
      Pong{123456, 654321},
      Redirect{"10.1.2.3:5055", "5bf10135f84ed7a3-1"},
  };
}

template <class M>
bool write_all(const std::string& folder, const std::vector<M>& messages, const std::vector<std::size_t>& packet,
               const std::string& packet_name) {
  auto save = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  };
  for (const M& m : messages) {
    Bytes bytes;
    if (!encode(m, bytes) || !save(std::string(name_of(id_of(m))), bytes)) return false;
  }
  Bytes together;
  for (std::size_t i : packet)
    if (!encode(messages[i], together)) return false;
  return save(packet_name, together);
}

}  // namespace

// Inputs of the state decoder: the length of a first update, the unused bits of both, the first,
// then the second.
bool write_state_pairs(const std::string& folder) {
  using Update = std::pair<Bytes, std::uint8_t>;
  auto save = [&](const std::string& name, const Update& first, const Update& second) {
    Bytes bytes{static_cast<std::uint8_t>(first.first.size()),
                static_cast<std::uint8_t>(first.second | second.second << 3)};
    bytes.insert(bytes.end(), first.first.begin(), first.first.end());
    bytes.insert(bytes.end(), second.first.begin(), second.first.end());
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
  };
  const auto robot = robot_updates(), bare = robot_updates(false), tilted = robot_updates(true, true);
  return save("robot_full_then_full", robot[0], robot[1]) && save("robot_full_then_against_it", robot[19], robot[20]) &&
         save("robot_against_nothing", {}, robot[26]) && save("pose_only", bare[19], bare[20]) &&
         save("tilted", tilted[19], tilted[20]);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder, holding service_decoder/, client_decoder/ and state_decoder/>\n",
                 argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const bool ok = write_all(root + "/service_decoder", operations(), {0, 9, 11, 12, 14}, "packet_of_five") &&
                  write_all(root + "/client_decoder", events(), {3, 10, 13, 6}, "packet_of_four") &&
                  write_state_pairs(root + "/state_decoder");
  if (!ok) std::fprintf(stderr, "cannot write the corpus under %s\n", root.c_str());
  return ok ? 0 : 1;
}
