/*
 * Turns the room protocol's operations and events into bytes and back, driven by one compile-time
 * table per struct, so that the writer, the reader and the printed description share the same
 * fields and ranges. A message travels as its id byte, the varint length of its body, then the
 * body; decoding cuts one such frame off the front of the caller's span and picks the type by the
 * id. Problems are gathered in Writer::ok and Reader::fault, not thrown. State entries leave the
 * generic field walk and are packed as bits, and StateEventWriter builds the same kind of frame
 * one entry at a time.
 */
#include "platform/net/protocol/codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace bb::net {
namespace {

// ---- the tables ------------------------------------------------------------------------------
// One Table<T> per struct on the wire: its fields in wire order, each with the member it reads and
// the range it must lie in (values for numbers, bytes for strings and byte lists, elements for
// lists; nested structs carry their own tables). Every table has the name docs/protocol.md gives
// it; messages also carry their id.

struct Limits {
  // Both ends are inclusive. A double holds every 32-bit integer exactly, so one type can bound
  // integers, floats and sizes alike.
  double lo = 0;
  double hi = 0;
};
template <class S, class T>
struct Field {
  std::string_view name;
  // The member's type T is what selects the branch in write() and read(), so changing the type of
  // a struct member changes its encoding without any edit to its table.
  T S::*member;
  Limits limits;
};
template <class S, class T>
constexpr Field<S, T> field(std::string_view name, T S::*member, double lo, double hi) {
  return {name, member, {lo, hi}};
}
template <class S, class T>  // a nested struct: its own table bounds it
constexpr Field<S, T> field(std::string_view name, T S::*member) {
  // The limits left at 0..0 are ignored by the struct branch. A plain number declared through this
  // overload would be held to exactly zero.
  return {name, member, {}};
}

constexpr double i32_min = std::numeric_limits<std::int32_t>::min();
constexpr double i32_max = std::numeric_limits<std::int32_t>::max();
constexpr double u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr double actor_lo = 1;
constexpr double actor_hi = max_actor;
// The lowest id is actor 1 with index 1, the highest is max_actor with the last index. The range
// also spans ids whose index is 0, so the state writer checks the index separately. The product
// for view_hi is formed in double, which keeps it clear of integer overflow.
constexpr double view_lo = view_ids_per_actor + 1;
constexpr double view_hi = double(max_actor) * view_ids_per_actor + (view_ids_per_actor - 1);
constexpr double unit = 1.0001;  // quaternion components, with room for rounding

// Left undefined on purpose of lookup: a type with no specialisation fails to compile when it is
// written or read, and makes the Struct concept below false.
template <class T>
struct Table;

template <>
struct Table<Vec3> {
  static constexpr std::string_view name = "vec3";
  static constexpr auto fields = std::tuple{field("x", &Vec3::x, -max_coordinate, max_coordinate),
                                            field("y", &Vec3::y, -max_coordinate, max_coordinate),
                                            field("z", &Vec3::z, -max_coordinate, max_coordinate)};
};
template <>
struct Table<Quat> {
  // The bounds apply to each component on its own; the length of the quaternion is not checked
  // here.
  static constexpr std::string_view name = "quat";
  static constexpr auto fields = std::tuple{field("x", &Quat::x, -unit, unit), field("y", &Quat::y, -unit, unit),
                                            field("z", &Quat::z, -unit, unit), field("w", &Quat::w, -unit, unit)};
};
template <>
struct Table<Property> {
  // A key needs at least one byte. The value may be any int32, which is why range_text() prints no
  // range for it.
  static constexpr std::string_view name = "property";
  static constexpr auto fields = std::tuple{field("key", &Property::key, 1, max_property_key_length),
                                            field("value", &Property::value, i32_min, i32_max)};
};
template <>
struct Table<PlayerInfo> {
  // The limits on properties count the elements of the list; each element is then bounded by
  // Table<Property>.
  static constexpr std::string_view name = "player";
  static constexpr auto fields = std::tuple{field("actor", &PlayerInfo::actor, actor_lo, actor_hi),
                                            field("nickname", &PlayerInfo::nickname, 0, max_nickname_length),
                                            field("properties", &PlayerInfo::properties, 0, max_properties_per_player)};
};
template <>
struct Table<StateEntry> {
  // The state functions below take their ranges from here but lay the entry out as bits. The
  // unused bit count is no field of its own, since the reader derives it from the length in bits.
  static constexpr std::string_view name = "state entry";
  static constexpr auto fields = std::tuple{field("view_id", &StateEntry::view_id, view_lo, view_hi),
                                            field("bytes", &StateEntry::bytes, 0, max_state_bytes)};
};

// The wire name is the enumerator's spelling turned into a string, so renaming an enumerator also
// renames the message in name_of() and wire_tables().
#define BB_MESSAGE(Type, msg_id)                     \
  static constexpr MessageId id = MessageId::msg_id; \
  static constexpr std::string_view name = #msg_id

// operations
template <>
struct Table<Hello> {
  BB_MESSAGE(Hello, hello);
  // The protocol field admits every 16-bit number, so a differing number still decodes instead of
  // failing here as out of range.
  static constexpr auto fields = std::tuple{field("protocol", &Hello::protocol, 0, 65535),
                                            field("version", &Hello::version, 1, max_version_length),
                                            field("nickname", &Hello::nickname, 0, max_nickname_length)};
};
template <>
struct Table<JoinLobby> {
  BB_MESSAGE(JoinLobby, join_lobby);
  static constexpr auto fields = std::tuple{};
};
template <>
struct Table<JoinRandomRoom> {
  BB_MESSAGE(JoinRandomRoom, join_random_room);
  static constexpr auto fields = std::tuple{};
};
template <>
struct Table<JoinRoom> {
  BB_MESSAGE(JoinRoom, join_room);
  static constexpr auto fields = std::tuple{field("name", &JoinRoom::name, 1, max_room_name_length)};
};
template <>
struct Table<CreateRoom> {
  BB_MESSAGE(CreateRoom, create_room);
  // An empty name is allowed here, unlike in JoinRoom, because the service then assigns one.
  static constexpr auto fields = std::tuple{field("name", &CreateRoom::name, 0, max_room_name_length),
                                            field("max_players", &CreateRoom::max_players, 1, max_room_players),
                                            field("visible", &CreateRoom::visible, 0, 1),
                                            field("open", &CreateRoom::open, 0, 1)};
};
template <>
struct Table<LeaveRoom> {
  BB_MESSAGE(LeaveRoom, leave_room);
  static constexpr auto fields = std::tuple{field("become_inactive", &LeaveRoom::become_inactive, 0, 1)};
};
template <>
struct Table<SetNickname> {
  BB_MESSAGE(SetNickname, set_nickname);
  static constexpr auto fields = std::tuple{field("nickname", &SetNickname::nickname, 0, max_nickname_length)};
};
template <>
struct Table<SetPlayerProperty> {
  BB_MESSAGE(SetPlayerProperty, set_player_property);
  static constexpr auto fields = std::tuple{field("property", &SetPlayerProperty::property)};
};
template <>
struct Table<SetMaster> {
  BB_MESSAGE(SetMaster, set_master);
  static constexpr auto fields = std::tuple{field("actor", &SetMaster::actor, actor_lo, actor_hi)};
};
template <>
struct Table<CloseConnection> {
  BB_MESSAGE(CloseConnection, close_connection);
  static constexpr auto fields = std::tuple{field("actor", &CloseConnection::actor, actor_lo, actor_hi)};
};
template <>
struct Table<Instantiate> {
  BB_MESSAGE(Instantiate, instantiate);
  static constexpr auto fields = std::tuple{field("view_id", &Instantiate::view_id, view_lo, view_hi),
                                            field("template_name", &Instantiate::template_name, 1,
                                                  max_template_name_length),
                                            field("position", &Instantiate::position),
                                            field("rotation", &Instantiate::rotation),
                                            field("group", &Instantiate::group, 0, 255),
                                            field("data", &Instantiate::data, 0, max_creation_values)};
};
template <>
struct Table<Destroy> {
  BB_MESSAGE(Destroy, destroy);
  static constexpr auto fields = std::tuple{field("view_id", &Destroy::view_id, view_lo, view_hi)};
};
template <>
struct Table<Rpc> {
  BB_MESSAGE(Rpc, rpc);
  static constexpr auto fields = std::tuple{field("view_id", &Rpc::view_id, view_lo, view_hi),
                                            field("method", &Rpc::method, 1, max_method_name_length),
                                            field("args", &Rpc::args, 0, max_rpc_args)};
};
template <>
struct Table<State> {
  BB_MESSAGE(State, state);
  // At least one entry is required, so an empty State can be neither encoded nor decoded.
  static constexpr auto fields = std::tuple{field("entries", &State::entries, 1, max_state_entries)};
};
template <>
struct Table<LoadScene> {
  BB_MESSAGE(LoadScene, load_scene);
  static constexpr auto fields = std::tuple{field("name", &LoadScene::name, 1, max_scene_name_length)};
};
template <>
struct Table<Ping> {
  BB_MESSAGE(Ping, ping);
  static constexpr auto fields = std::tuple{field("client_time_ms", &Ping::client_time_ms, 0, u32_max)};
};

// events
template <>
struct Table<Welcome> {
  BB_MESSAGE(Welcome, welcome);
  static constexpr auto fields = std::tuple{field("protocol", &Welcome::protocol, 0, 65535),
                                            field("region", &Welcome::region, 0, max_region_length)};
};
template <>
struct Table<LobbyJoined> {
  BB_MESSAGE(LobbyJoined, lobby_joined);
  static constexpr auto fields = std::tuple{};
};
template <>
struct Table<JoinFailed> {
  BB_MESSAGE(JoinFailed, join_failed);
  // The upper bound has to follow the enum. A cause added beyond 4 would be refused by both the
  // writer and the reader, and would be missing from values_text().
  static constexpr auto fields = std::tuple{field("cause", &JoinFailed::cause, 1, 4)};
};
template <>
struct Table<RoomJoined> {
  BB_MESSAGE(RoomJoined, room_joined);
  // The scene may be empty but the room name may not, and the player list must hold at least one
  // player.
  static constexpr auto fields = std::tuple{field("room_name", &RoomJoined::room_name, 1, max_room_name_length),
                                            field("actor", &RoomJoined::actor, actor_lo, actor_hi),
                                            field("master_actor", &RoomJoined::master_actor, actor_lo, actor_hi),
                                            field("max_players", &RoomJoined::max_players, 1, max_room_players),
                                            field("visible", &RoomJoined::visible, 0, 1),
                                            field("open", &RoomJoined::open, 0, 1),
                                            field("scene", &RoomJoined::scene, 0, max_scene_name_length),
                                            field("players", &RoomJoined::players, 1, max_room_players)};
};
template <>
struct Table<LeftRoom> {
  BB_MESSAGE(LeftRoom, left_room);
  static constexpr auto fields = std::tuple{};
};
template <>
struct Table<PlayerJoined> {
  BB_MESSAGE(PlayerJoined, player_joined);
  static constexpr auto fields = std::tuple{field("player", &PlayerJoined::player)};
};
template <>
struct Table<PlayerLeft> {
  BB_MESSAGE(PlayerLeft, player_left);
  static constexpr auto fields = std::tuple{field("actor", &PlayerLeft::actor, actor_lo, actor_hi),
                                            field("become_inactive", &PlayerLeft::become_inactive, 0, 1)};
};
template <>
struct Table<MasterChanged> {
  BB_MESSAGE(MasterChanged, master_changed);
  static constexpr auto fields = std::tuple{field("actor", &MasterChanged::actor, actor_lo, actor_hi)};
};
template <>
struct Table<PropertyChanged> {
  BB_MESSAGE(PropertyChanged, property_changed);
  static constexpr auto fields = std::tuple{field("actor", &PropertyChanged::actor, actor_lo, actor_hi),
                                            field("property", &PropertyChanged::property)};
};
template <>
struct Table<NicknameChanged> {
  BB_MESSAGE(NicknameChanged, nickname_changed);
  static constexpr auto fields = std::tuple{field("actor", &NicknameChanged::actor, actor_lo, actor_hi),
                                            field("nickname", &NicknameChanged::nickname, 0, max_nickname_length)};
};
template <>
struct Table<Instantiated> {
  BB_MESSAGE(Instantiated, instantiated);
  static constexpr auto fields = std::tuple{field("owner", &Instantiated::owner, actor_lo, actor_hi),
                                            field("object", &Instantiated::object),
                                            field("age_ms", &Instantiated::age_ms, 0, u32_max)};
};
template <>
struct Table<Destroyed> {
  BB_MESSAGE(Destroyed, destroyed);
  static constexpr auto fields = std::tuple{field("view_id", &Destroyed::view_id, view_lo, view_hi)};
};
template <>
struct Table<RpcEvent> {
  BB_MESSAGE(RpcEvent, rpc_event);
  static constexpr auto fields = std::tuple{field("sender", &RpcEvent::sender, actor_lo, actor_hi),
                                            field("call", &RpcEvent::call)};
};
template <>
struct Table<StateEvent> {
  BB_MESSAGE(StateEvent, state_event);
  static constexpr auto fields = std::tuple{field("entries", &StateEvent::entries, 1, max_state_entries)};
};
template <>
struct Table<SceneLoad> {
  BB_MESSAGE(SceneLoad, scene_load);
  static constexpr auto fields = std::tuple{field("name", &SceneLoad::name, 1, max_scene_name_length)};
};
template <>
struct Table<Disconnect> {
  BB_MESSAGE(Disconnect, disconnect);
  // As with JoinFailed, a new cause needs this upper bound raised and a name in
  // name_of(DisconnectCause).
  static constexpr auto fields = std::tuple{field("cause", &Disconnect::cause, 1, 6)};
};
template <>
struct Table<Redirect> {
  BB_MESSAGE(Redirect, redirect);
  static constexpr auto fields = std::tuple{field("address", &Redirect::address, 3, max_address_length),
                                            field("room", &Redirect::room, 0, max_room_name_length)};
};
template <>
struct Table<Pong> {
  BB_MESSAGE(Pong, pong);
  static constexpr auto fields = std::tuple{field("client_time_ms", &Pong::client_time_ms, 0, u32_max),
                                            field("room_time_ms", &Pong::room_time_ms, 0, u32_max)};
};
#undef BB_MESSAGE

// Alternatives inside creation data and rpc arguments carry no table of their own.
constexpr Limits value_int_limits{i32_min, i32_max};
// Every finite float passes; infinities and NaN are turned away by the isfinite() test in write()
// and read().
constexpr Limits value_float_limits{-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
constexpr Limits value_bool_limits{0, 1};
constexpr Limits value_string_limits{0, max_value_string_length};

// ---- reading and writing -------------------------------------------------------------------

struct Writer {
  // Appends to the caller's vector, which may already hold earlier messages.
  std::vector<std::uint8_t>& out;
  // Once false it stays false. Writing mostly carries on after a failed check, and
  // encode_message() throws the whole message away at the end.
  bool ok = true;

  void byte(std::uint8_t b) { out.push_back(b); }
  // Seven bits a byte, lowest first, with the top bit saying that more follow. 300 is written as
  // AC 02: the low seven bits 2C with the top bit set, then 300 >> 7 = 2.
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
  }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void check(bool in_range) { ok = ok && in_range; }
};

struct Reader {
  std::span<const std::uint8_t> in;
  // Does not pass in.size(), which is what keeps remaining() from wrapping round.
  std::size_t pos = 0;
  Fault fault = Fault::none;

  // Keeps the first fault, so a later failure cannot hide the cause. It returns false so that
  // callers can fail and return in one expression.
  bool fail(Fault f) {
    if (fault == Fault::none) fault = f;
    return false;
  }
  std::size_t remaining() const { return in.size() - pos; }
  bool byte(std::uint8_t& b) {
    if (pos >= in.size()) return fail(Fault::malformed);
    b = in[pos++];
    return true;
  }
  // LEB128 of at most max_bytes; longer or overflowing encodings are malformed.
  bool varint(std::uint64_t& v, int max_bytes = 10) {
    v = 0;
    for (int i = 0; i < max_bytes; ++i) {
      std::uint8_t b = 0;
      if (!byte(b)) return false;
      // The tenth byte lands at bit 63, where only one bit is left, so anything above 1 would
      // overflow. Readers that pass max_bytes = 5 do not get this far.
      if (i == 9 && b > 1) return fail(Fault::malformed);
      v |= std::uint64_t(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) return true;
    }
    // Reached when the last permitted byte still announces another one.
    return fail(Fault::malformed);
  }
  bool bytes(void* p, std::size_t n) {
    if (remaining() < n) return fail(Fault::malformed);
    // memcpy must not be given a null pointer even for zero bytes, and an empty vector or span may
    // have one.
    if (n > 0) std::memcpy(p, in.data() + pos, n);
    pos += n;
    return true;
  }
  bool check(bool in_range) { return in_range || fail(Fault::out_of_range); }
};

// Interleaves the signs so that small negative numbers stay short as varints: 0, -1, 1, -2 become
// 0, 1, 2, 3. For -1 the shift gives ...FE, and the xor with all ones leaves 1.
std::uint64_t zigzag(std::int64_t v) { return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63); }
// Undoes zigzag(): 3 gives 1 ^ -1 = -2.
std::int64_t unzigzag(std::uint64_t v) { return std::int64_t(v >> 1) ^ -std::int64_t(v & 1); }

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};

// ---- state entries ---------------------------------------------------------------------------
// The most frequent thing on the wire, so a message's entries are bits, from the most
// significant bit of the first byte on, padded with zero bits to a whole byte after the last:
// per entry the owner's actor and the view index in groups of 4 bits (least significant first,
// each followed by a bit that says another group follows; the index as 1 when it is 1, else 0 and
// index - 2 so), the number of state bits (6 bits up to 62, else 63 and 9 more bits), then those
// bits. Inside a room of fewer than 16 actors an object of index 1 (a player's robot) costs 12
// bits besides its state, and no state rounds up to a byte of its own. The ranges are still those
// of Table<StateEntry>.
constexpr int group_bits = 4;
constexpr int max_groups = 5;  // 20 bits: beyond any actor or index
constexpr unsigned short_length_bits = 6;
constexpr std::uint64_t long_length = (1u << short_length_bits) - 1;
constexpr unsigned long_length_bits = 9;
// Ensures that the bit count of the largest state fits in the long form's 9 bits, so at most 511.
static_assert(max_state_bytes * 8 < (1u << long_length_bits));

struct BitSink {
  std::vector<std::uint8_t>& out;
  std::size_t used = 0;  // bits written since the byte it started at
  // The low `bits` (up to 57) of v.
  void put(std::uint64_t v, int bits) {
    // Fills bytes from their most significant bit, taking the highest remaining bits of v first.
    // With 5 bits used, putting the six bits 101101 sets the last three bits of the current byte
    // to 101, then opens a new byte that begins with 101.
    while (bits > 0) {
      // A fresh byte starts as zero. The bits are only ever or-ed in, so whatever is left after
      // the last entry is already the zero padding the reader insists on.
      if (used % 8 == 0) out.push_back(0);
      const int free = 8 - int(used % 8);
      const int take = std::min(free, bits);
      const auto chunk = static_cast<std::uint8_t>((v >> (bits - take)) & ((1u << take) - 1));
      out.back() = static_cast<std::uint8_t>(out.back() | (chunk << (free - take)));
      used += std::size_t(take);
      bits -= take;
    }
  }
  // The first `bits` bits of `bytes`.
  void copy(std::span<const std::uint8_t> bytes, std::size_t bits) {
    // Goes through put(), so the source bytes need not line up with the byte boundaries of the
    // output.
    for (std::size_t i = 0; i < bits / 8; ++i) put(bytes[i], 8);
    // The bits of a partial last byte sit at its top. For 10 bits this writes bytes[0] whole, then
    // the upper two bits of bytes[1].
    if (bits % 8) put(bytes[bits / 8] >> (8 - bits % 8), int(bits % 8));
  }
  void groups(std::uint64_t v) {
    // The body runs at least once, so 0 still costs one group of 5 bits. 37 is 0x25 and becomes
    // 0101 1, then 0010 0, ten bits in all.
    do {
      put(v & ((1u << group_bits) - 1), group_bits);
      v >>= group_bits;
      put(v != 0, 1);
    } while (v != 0);
  }
};

struct BitSource {
  std::span<const std::uint8_t> in;
  std::size_t pos = 0;  // bits read
  bool ok = true;
  std::uint64_t get(int bits) {
    // Reading past the end returns 0, leaves pos alone and clears ok for good, so a caller can
    // read several values and test ok once before using them.
    if (pos + std::size_t(bits) > in.size() * 8) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    while (bits > 0) {
      const int left = 8 - int(pos % 8);
      const int take = std::min(left, bits);
      // Takes the next bits below those already read in this byte and appends them to v. The shift
      // binds tighter than the or, so v moves up first. At pos 5, get(6) takes three bits from
      // this byte and three from the top of the next.
      v = v << take | ((in[pos / 8] >> (left - take)) & ((1u << take) - 1));
      pos += std::size_t(take);
      bits -= take;
    }
    return v;
  }
  std::uint64_t groups() {
    std::uint64_t v = 0;
    for (int g = 0; g < max_groups; ++g) {
      v |= get(group_bits) << (group_bits * g);
      // Also ends the loop when the input has run out, because get() then gives 0; ok tells the
      // two cases apart.
      if (!get(1)) return v;
    }
    // A fifth group that announces a sixth is not a number this format can hold.
    ok = false;
    return 0;
  }
};

// The Writer only records the result of the checks here; the bits themselves go to the sink. Both
// State messages and StateEventWriter::add() pass through this function, so they share one layout.
void write_state_entry(BitSink& out, Writer& w, std::int32_t view_id, std::span<const std::uint8_t> bytes,
                       std::size_t bits) {
  const auto& [id_field, bytes_field] = Table<StateEntry>::fields;
  const std::int32_t index = view_id_index(view_id);
  w.check(view_id >= id_field.limits.lo && view_id <= id_field.limits.hi && index >= 1);
  w.check(double(bytes.size()) >= bytes_field.limits.lo && double(bytes.size()) <= bytes_field.limits.hi);
  // Ties the two sizes together: 3 bytes admit 17 to 24 bits, and no bytes admit only 0 bits. A
  // whole spare byte would be lost in reading, since the reader rebuilds the size from the bits
  // alone.
  w.check(bits <= bytes.size() * 8 && bits + 8 > bytes.size() * 8);  // the last byte holds some
  // Leaves before the first bit, so an entry that fails its checks puts nothing into the sink.
  if (!w.ok) return;
  out.groups(std::uint32_t(view_id_actor(view_id)));
  out.put(index == 1, 1);
  // Index 1 has its own flag bit, so the long form starts counting at 2: index 2 is stored as 0
  // and index 17 as 15, which still fits in one group.
  if (index != 1) out.groups(std::uint32_t(index - 2));
  // 62 bits of state take the short form, with a 6-bit length. From 63 on, those 6 bits hold the
  // marker 63 and the real length follows in 9 bits, even when it is 63 itself.
  if (bits < long_length) {
    out.put(bits, short_length_bits);
  } else {
    out.put(long_length, short_length_bits);
    out.put(bits, long_length_bits);
  }
  out.copy(bytes, bits);
}

bool read_state_entry(BitSource& in, Reader& r, StateEntry& e) {
  const auto& [id_field, bytes_field] = Table<StateEntry>::fields;
  const std::uint64_t actor = in.groups();
  // The order of these reads is the wire order and must mirror write_state_entry().
  const std::uint64_t index = in.get(1) ? 1 : in.groups() + 2;
  std::uint64_t bits = in.get(short_length_bits);
  if (bits == long_length) bits = in.get(long_length_bits);
  // Tested before the values are judged: the zeros that an exhausted source returns would
  // otherwise be reported as an actor out of range instead of a malformed message.
  if (!in.ok) return r.fail(Fault::malformed);
  // Bounds both parts before they are narrowed to int32 and joined into an id, so that an
  // oversized index cannot spill into the next actor's ids.
  if (!r.check(actor >= 1 && actor <= std::uint64_t(max_actor) && index < std::uint64_t(view_ids_per_actor)))
    return false;
  e.view_id = make_view_id(std::int32_t(actor), std::int32_t(index));
  if (!r.check(e.view_id >= id_field.limits.lo && e.view_id <= id_field.limits.hi)) return false;
  // Rounds up to whole bytes: 10 bits give 2 bytes, with 6 unused bits in the last.
  const std::uint64_t size = (bits + 7) / 8;
  // Comes before the resize, so the length on the wire cannot ask for more than max_state_bytes.
  if (!r.check(double(size) >= bytes_field.limits.lo && double(size) <= bytes_field.limits.hi)) return false;
  e.unused_bits = static_cast<std::uint8_t>(size * 8 - bits);
  e.bytes.resize(size);
  for (std::size_t i = 0; i < bits / 8; ++i) e.bytes[i] = static_cast<std::uint8_t>(in.get(8));
  // Moves the partial byte's bits back to the top, where BitSink::copy() expects them, and leaves
  // the unused low bits zero.
  if (bits % 8) e.bytes[bits / 8] = static_cast<std::uint8_t>(in.get(int(bits % 8)) << (8 - bits % 8));
  return in.ok || r.fail(Fault::malformed);
}

// A list of entries: its count, then the entries' bits.
void write_state_entries(Writer& w, const std::vector<StateEntry>& entries, Limits lim) {
  w.check(double(entries.size()) >= lim.lo && double(entries.size()) <= lim.hi);
  // The count is an ordinary varint, so the entries' bits begin on a byte boundary right after it.
  w.varint(entries.size());
  BitSink out{w.out};
  for (const StateEntry& e : entries) {
    // An entry without bytes cannot have unused bits. This is checked here because the entry's bit
    // length is worked out from both; a failure also makes write_state_entry() skip the entry.
    w.check(e.unused_bits < 8 && (!e.bytes.empty() || e.unused_bits == 0));
    write_state_entry(out, w, e.view_id, e.bytes, e.bits());
  }
}

bool read_state_entries(Reader& r, std::vector<StateEntry>& entries, Limits lim) {
  std::uint64_t n = 0;
  if (!r.varint(n, 5)) return false;
  // Together with the test against the remaining bytes, this bounds the count before any memory is
  // taken for entries. The 12-bit minimum is one actor group (5), the index flag (1) and the short
  // length (6).
  if (!r.check(double(n) >= lim.lo && double(n) <= lim.hi)) return false;
  // Every entry takes more than a byte's worth of bits (12 at least).
  if (n > r.remaining()) return r.fail(Fault::malformed);
  // Starts at the first byte after the count, so in.pos counts bits from there and not from the
  // start of the message.
  BitSource in{r.in.subspan(r.pos)};
  entries.assign(n, {});
  for (auto& e : entries)
    if (!read_state_entry(in, r, e)) return false;
  // The rest of the last byte is zero.
  const std::size_t used = (in.pos + 7) / 8;
  // Walks the bits between the last entry and the end of its byte. After 12 bits, used is 2 and
  // bits 12 to 15 must be zero; after 16 bits there is nothing to check.
  for (std::size_t p = in.pos; p < used * 8; ++p)
    if ((in.in[p / 8] >> (7 - p % 8)) & 1u) return r.fail(Fault::malformed);
  // Brings the byte reader up to date with what the bit reader consumed; without this the message
  // would appear to have trailing bytes.
  r.pos += used;
  return true;
}

// Declared ahead because write() and write_fields() call each other for nested structs, as do
// read(), read_fields() and read_alternative().
template <class T>
void write(Writer& w, const T& v, Limits lim);
template <class T>
bool read(Reader& r, T& v, Limits lim);

template <class S>
void write_fields(Writer& w, const S& s) {
  // Expands in tuple order, so the order of a table's fields is the wire order. Only the fields
  // are written, with no id or length, which is how a struct nested in another one appears. An
  // empty table writes nothing.
  std::apply([&](const auto&... f) { (write(w, s.*(f.member), f.limits), ...); }, Table<S>::fields);
}
template <class S>
bool read_fields(Reader& r, S& s) {
  // The fold stops at the first field that fails, so the fields after it keep their defaults. For
  // a table without fields it yields true.
  return std::apply([&](const auto&... f) { return (read(r, s.*(f.member), f.limits) && ...); }, Table<S>::fields);
}

template <class V, std::size_t... I>
bool read_alternative(Reader& r, V& v, std::size_t tag, std::index_sequence<I...>);

template <class A>
constexpr Limits alternative_limits() {
  // Whatever is not a bool, float or string gets the integer limits, so a new kind of alternative
  // needs a branch of its own here.
  if constexpr (std::is_same_v<A, bool>)
    return value_bool_limits;
  else if constexpr (std::is_same_v<A, float>)
    return value_float_limits;
  else if constexpr (std::is_same_v<A, std::string>)
    return value_string_limits;
  else
    return value_int_limits;
}

template <class T>
void write(Writer& w, const T& v, Limits lim) {
  // The order of the branches matters. bool is an integral type and has to be caught before the
  // integers; byte lists and state entries are vectors and have to be caught before the general
  // list.
  if constexpr (std::is_same_v<T, bool>) {
    w.byte(v ? 1 : 0);
  } else if constexpr (std::is_enum_v<T>) {
    const auto u = static_cast<std::underlying_type_t<T>>(v);
    w.check(u >= lim.lo && u <= lim.hi);
    // An enum takes one byte whatever its underlying type, so its range in the table has to stay
    // within 0..255.
    w.byte(static_cast<std::uint8_t>(u));
  } else if constexpr (std::is_integral_v<T>) {
    w.check(double(v) >= lim.lo && double(v) <= lim.hi);
    // One-byte integers go out as they are, because a varint would need two bytes from 128 up.
    // Wider signed types are zigzagged first, so that -1 does not fill the longest encoding.
    if constexpr (sizeof(T) == 1)
      w.byte(static_cast<std::uint8_t>(v));
    else if constexpr (std::is_signed_v<T>)
      w.varint(zigzag(v));
    else
      w.varint(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.check(std::isfinite(v) && v >= lim.lo && v <= lim.hi);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // Low byte first whatever the machine's own order: 1.0f is 3F800000 and goes out as 00 00 80
    // 3F.
    for (int i = 0; i < 4; ++i) w.byte(static_cast<std::uint8_t>(bits >> (8 * i)));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::uint8_t>>) {
    // Strings are measured in bytes, not characters, so text outside ASCII reaches the limit
    // sooner.
    w.check(double(v.size()) >= lim.lo && double(v.size()) <= lim.hi);
    w.varint(v.size());
    w.bytes(v.data(), v.size());
  } else if constexpr (std::is_same_v<T, std::vector<StateEntry>>) {
    write_state_entries(w, v, lim);
  } else if constexpr (is_vector<T>::value) {
    w.check(double(v.size()) >= lim.lo && double(v.size()) <= lim.hi);
    w.varint(v.size());
    // Elements get no limits from the list, so they must be structs or variants, which bring their
    // own. Plain integers in such a list would be held to 0..0.
    for (const auto& e : v) write(w, e, Limits{});
  } else if constexpr (is_variant<T>::value) {
    // The tag is the alternative's position in the variant, so reordering the alternatives changes
    // the wire format.
    w.byte(static_cast<std::uint8_t>(v.index()));
    std::visit([&](const auto& a) { write(w, a, alternative_limits<std::decay_t<decltype(a)>>()); }, v);
  } else {
    write_fields(w, v);
  }
}

template <class T>
bool read(Reader& r, T& v, Limits lim) {
  if constexpr (std::is_same_v<T, bool>) {
    std::uint8_t b = 0;
    // Only 0 and 1 are accepted; another byte is out of range and is not read as true.
    if (!r.byte(b) || !r.check(b <= 1)) return false;
    v = b == 1;
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    std::uint8_t b = 0;
    // Checked on the raw byte, so the cast cannot produce an enum value outside the table's range.
    if (!r.byte(b) || !r.check(b >= lim.lo && b <= lim.hi)) return false;
    v = static_cast<T>(b);
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) == 1) {
      std::uint8_t b = 0;
      if (!r.byte(b)) return false;
      v = static_cast<T>(b);
    } else {
      std::uint64_t raw = 0;
      // Allows 5 bytes for types up to 32 bits and 10 for 64-bit ones, the longest varint each of
      // them can need.
      if (!r.varint(raw, 5 * int(sizeof(T) > 4) + 5)) return false;
      if constexpr (std::is_signed_v<T>) {
        const std::int64_t s = unzigzag(raw);
        // Five bytes carry up to 35 bits, so the value must be shown to fit in T before it is
        // narrowed; otherwise the high bits would be cut off and a wrong number might pass the
        // table's range.
        if (!r.check(s >= std::numeric_limits<T>::min() && s <= std::numeric_limits<T>::max())) return false;
        v = static_cast<T>(s);
      } else {
        if (!r.check(raw <= std::numeric_limits<T>::max())) return false;
        v = static_cast<T>(raw);
      }
    }
    return r.check(double(v) >= lim.lo && double(v) <= lim.hi);
  } else if constexpr (std::is_same_v<T, float>) {
    std::uint8_t b[4] = {};
    if (!r.bytes(b, 4)) return false;
    const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                               std::uint32_t(b[3]) << 24;
    std::memcpy(&v, &bits, sizeof v);
    // The four bytes can spell an infinity or a NaN, and these count as out of range, not
    // malformed.
    return r.check(std::isfinite(v) && v >= lim.lo && v <= lim.hi);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::uint8_t>>) {
    std::uint64_t n = 0;
    if (!r.varint(n, 5)) return false;
    // The length is held to the table first and to the bytes present next, both before resize(),
    // so a false length costs no memory. The order also decides the fault: a length beyond the
    // table is out of range, one beyond the input malformed.
    if (!r.check(double(n) >= lim.lo && double(n) <= lim.hi)) return false;
    if (n > r.remaining()) return r.fail(Fault::malformed);
    v.resize(n);
    return r.bytes(v.data(), n);
  } else if constexpr (std::is_same_v<T, std::vector<StateEntry>>) {
    return read_state_entries(r, v, lim);
  } else if constexpr (is_vector<T>::value) {
    std::uint64_t n = 0;
    if (!r.varint(n, 5)) return false;
    if (!r.check(double(n) >= lim.lo && double(n) <= lim.hi)) return false;
    // Every element takes at least one byte: a count above what is left is a lie, not a reason
    // to reserve memory.
    if (n > r.remaining()) return r.fail(Fault::malformed);
    // Emptied first so that each element starts from its defaults and keeps nothing of an earlier
    // value.
    v.clear();
    v.resize(n);
    for (auto& e : v)
      if (!read(r, e, Limits{})) return false;
    return true;
  } else if constexpr (is_variant<T>::value) {
    std::uint8_t tag = 0;
    if (!r.byte(tag)) return false;
    // With the tag inside the variant, exactly one alternative in read_alternative() will match.
    if (!r.check(tag < std::variant_size_v<T>)) return false;
    return read_alternative(r, v, tag, std::make_index_sequence<std::variant_size_v<T>>{});
  } else {
    return read_fields(r, v);
  }
}

template <class V, std::size_t... I>
bool read_alternative(Reader& r, V& v, std::size_t tag, std::index_sequence<I...>) {
  // Whether the alternative was read. The lambda's own result only says that the tag matched,
  // which is what stops the fold.
  bool ok = false;
  auto try_alternative = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    if (tag != J) return false;
    using A = std::variant_alternative_t<J, V>;
    A a{};
    ok = read(r, a, alternative_limits<A>());
    // v is replaced only after a complete read, so a failure leaves it as it was.
    if (ok) v = std::move(a);
    return true;
  };
  static_cast<void>((try_alternative(std::integral_constant<std::size_t, I>{}) || ...));
  return ok;
}

// ---- messages ------------------------------------------------------------------------------

template <class M>
bool encode_message(const M& m, std::vector<std::uint8_t>& out) {
  // The message is appended after whatever out holds; this is the point to return to on failure.
  const std::size_t start = out.size();
  out.push_back(static_cast<std::uint8_t>(Table<M>::id));
  // Room for the longest length prefix; the body is moved back once its length is known.
  constexpr std::size_t max_prefix = 5;
  out.resize(out.size() + max_prefix);
  Writer w{out};
  write_fields(w, m);
  // The body is written behind the id and five reserved bytes, because its length is known only
  // afterwards.
  const std::size_t body_start = start + 1 + max_prefix;
  const std::size_t body_length = out.size() - body_start;
  // One place undoes everything: a value out of range or a body that is too long removes this
  // message and leaves the earlier ones untouched.
  if (!w.ok || body_length > max_transport_packet) {
    out.resize(start);
    return false;
  }
  std::uint8_t prefix[max_prefix];
  std::size_t prefix_length = 0;
  // The same encoding as Writer::varint(), built in a small buffer so that its length can be
  // counted. An empty body still yields one byte, 00.
  for (std::size_t v = body_length;; v >>= 7) {
    prefix[prefix_length++] = static_cast<std::uint8_t>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
    if (v < 0x80) break;
  }
  std::memcpy(out.data() + start + 1, prefix, prefix_length);
  // Closes the gap left by the unused prefix bytes. A 300-byte body has a 2-byte prefix and moves
  // down by 3; source and target overlap, hence memmove.
  std::memmove(out.data() + start + 1 + prefix_length, out.data() + body_start, body_length);
  out.resize(start + 1 + prefix_length + body_length);
  return true;
}

template <class V, std::size_t... I>
Fault decode_body(std::uint8_t id, std::span<const std::uint8_t> body, V& out, std::index_sequence<I...>) {
  // Stands if no alternative of V carries this id, which includes an event's id offered to the
  // operation decoder when no operation shares it.
  Fault fault = Fault::unknown_message;
  auto try_message = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    using M = std::variant_alternative_t<J, V>;
    if (id != static_cast<std::uint8_t>(Table<M>::id)) return false;
    Reader r{body};
    M m{};
    // The body must be used up exactly: too few bytes fail within a field, and bytes left over
    // make the message malformed. out is assigned only when both tests pass.
    if (!read_fields(r, m))
      fault = r.fault;
    else if (r.pos != body.size())
      fault = Fault::malformed;
    else {
      out = std::move(m);
      fault = Fault::none;
    }
    return true;
  };
  static_cast<void>((try_message(std::integral_constant<std::size_t, I>{}) || ...));
  return fault;
}

template <class V>
Fault decode_message(std::span<const std::uint8_t>& rest, V& out) {
  Reader frame{rest};
  std::uint8_t id = 0;
  std::uint64_t length = 0;
  if (!frame.byte(id) || !frame.varint(length, 5) || length > frame.remaining()) {
    // Without a usable length there is no telling where the next message starts, so the remainder
    // is given up and a caller looping over rest comes to an end.
    rest = {};
    return Fault::malformed;
  }
  const auto body = rest.subspan(frame.pos, length);
  // Moved on before the body is looked at, so a message with an unknown id or a bad field is
  // skipped whole and the next can still be decoded. With a 300-byte body frame.pos is 3, and rest
  // advances by 303 bytes.
  rest = rest.subspan(frame.pos + length);
  return decode_body(id, body, out, std::make_index_sequence<std::variant_size_v<V>>{});
}

template <class V, std::size_t... I>
std::string_view message_name(MessageId id, std::index_sequence<I...>) {
  // Stays empty when V has no message with this id, which name_of() uses to move on from the
  // operations to the events.
  std::string_view name;
  auto try_message = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
    using M = std::variant_alternative_t<J, V>;
    if (Table<M>::id != id) return false;
    name = Table<M>::name;
    return true;
  };
  static_cast<void>((try_message(std::integral_constant<std::size_t, I>{}) || ...));
  return name;
}

}  // namespace

MessageId id_of(const Operation& op) {
  return std::visit([](const auto& m) { return Table<std::decay_t<decltype(m)>>::id; }, op);
}
MessageId id_of(const Event& event) {
  return std::visit([](const auto& m) { return Table<std::decay_t<decltype(m)>>::id; }, event);
}

std::uint8_t channel_of(MessageId id) {
  // Only the two state messages leave the reliable channel; a new message type goes there unless
  // it is added here.
  return id == MessageId::state || id == MessageId::state_event ? state_channel : reliable_channel;
}

std::string_view name_of(MessageId id) {
  auto name = message_name<Operation>(id, std::make_index_sequence<std::variant_size_v<Operation>>{});
  if (name.empty()) name = message_name<Event>(id, std::make_index_sequence<std::variant_size_v<Event>>{});
  return name.empty() ? std::string_view("unknown") : name;
}

bool encode(const Operation& op, std::vector<std::uint8_t>& out) {
  // False means that out is back at the length it had before the call.
  return std::visit([&](const auto& m) { return encode_message(m, out); }, op);
}
bool encode(const Event& event, std::vector<std::uint8_t>& out) {
  return std::visit([&](const auto& m) { return encode_message(m, out); }, event);
}

Fault decode_operation(std::span<const std::uint8_t>& rest, Operation& out) { return decode_message(rest, out); }
Fault decode_event(std::span<const std::uint8_t>& rest, Event& out) { return decode_message(rest, out); }

// ---- merged state ----------------------------------------------------------------------------

void StateEventWriter::clear() {
  // The vector keeps its capacity, so a writer that is reused need not allocate again for each
  // event.
  entries_.clear();
  bits_ = 0;
  count_ = 0;
}

// add() does not test this itself; the caller asks first, since the reader refuses more than
// max_state_entries.
bool StateEventWriter::full() const { return count_ >= max_state_entries; }

namespace {
// Has to agree with Writer::varint(), because append_to() writes its length from this result: 127
// takes one byte, 128 takes two.
std::size_t varint_size(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}
}  // namespace

std::size_t StateEventWriter::encoded_size() const {
  // The body is the entry count and the packed bits. One entry of 12 bits fills 2 bytes, so the
  // body is 3 and the whole event 5 with its id and one-byte length.
  const std::size_t body = varint_size(count_) + entries_.size();
  return 1 + varint_size(body) + body;
}

void StateEventWriter::add(std::int32_t view_id, std::span<const std::uint8_t> bytes, std::size_t bits) {
  std::vector<std::uint8_t> scratch;
  Writer w{scratch};
  // Resumes at the bit where the last entry stopped, so entries follow one another inside a byte
  // with no padding between them.
  BitSink out{entries_, bits_};
  write_state_entry(out, w, view_id, bytes, bits);
  bits_ = out.used;
  ++count_;
}

void StateEventWriter::append_to(std::vector<std::uint8_t>& out) const {
  Writer w{out};
  w.byte(static_cast<std::uint8_t>(MessageId::state_event));
  // The length is known beforehand here, so it needs no reserved space as in encode_message(). The
  // count is also written only now, which lets entries be added without moving the bits already
  // packed.
  w.varint(varint_size(count_) + entries_.size());
  w.varint(count_);
  w.bytes(entries_.data(), entries_.size());
}

std::string_view name_of(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::malformed: return "malformed";
    case Fault::out_of_range: return "out_of_range";
    case Fault::unknown_message: return "unknown_message";
    case Fault::wrong_channel: return "wrong_channel";
    case Fault::oversized: return "oversized";
    case Fault::hello_expected: return "hello_expected";
    case Fault::not_in_room: return "not_in_room";
    case Fault::not_master: return "not_master";
    case Fault::not_owner: return "not_owner";
    case Fault::unknown_view: return "unknown_view";
    case Fault::view_id_not_yours: return "view_id_not_yours";
    case Fault::view_id_reused: return "view_id_reused";
    case Fault::bad_target: return "bad_target";
    case Fault::object_cap: return "object_cap";
    case Fault::property_cap: return "property_cap";
    case Fault::rate_limited: return "rate_limited";
    // The enum's end marker is no fault, so it shares the fallback with values outside the enum.
    case Fault::count_: break;
  }
  return "unknown";
}

std::string_view name_of(DisconnectCause cause) {
  // These names also reach the protocol tables through values_text(), as do those of
  // JoinFailCause.
  switch (cause) {
    case DisconnectCause::server_shutdown: return "ServerShutdown";
    case DisconnectCause::closed_by_master: return "ClosedByMaster";
    case DisconnectCause::version_mismatch: return "VersionMismatch";
    case DisconnectCause::bad_messages: return "BadMessages";
    case DisconnectCause::server_full: return "ServerFull";
    case DisconnectCause::hello_expected: return "HelloExpected";
  }
  return "Unknown";
}

std::string_view name_of(JoinFailCause cause) {
  switch (cause) {
    case JoinFailCause::no_match_found: return "NoMatchFound";
    case JoinFailCause::room_name_taken: return "RoomNameTaken";
    case JoinFailCause::max_rooms_reached: return "MaxRoomsReached";
    case JoinFailCause::already_in_room: return "AlreadyInRoom";
  }
  return "Unknown";
}

// ---- the tables as text ----------------------------------------------------------------------

namespace {

// The shortest decimal that reads back as v: 1.0001, 100000, 2100099999.
std::string number_text(double v) {
  char text[32];
  // Whole numbers are handled apart because %g would shorten 100000 to 1e+05, which reads back as
  // the same value and would be accepted below.
  if (v == std::floor(v) && std::abs(v) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  // Tries more digits until the text reads back as v: 1.0001 prints as 1 up to four digits and is
  // right at five. Seventeen digits identify any double, so the loop ends there.
  for (int digits = 1;; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v || digits == 17) return text;
  }
}

template <class T>
concept Message = requires {
  Table<T>::id;
};
// True for messages as well, since they too have fields; note() therefore tests Message
// separately.
template <class T>
concept Struct = requires {
  Table<T>::fields;
};

template <class T>
std::string type_name() {
  // As in write(), the narrow cases come first: bytes has to be caught before the general list.
  // Variants have no table, so their two names are spelled out here.
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_enum_v<T>)
    return "enum";
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  else if constexpr (std::is_same_v<T, float>)
    return "f32";
  else if constexpr (std::is_same_v<T, std::string>)
    return "string";
  else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>)
    return "bytes";
  else if constexpr (is_vector<T>::value)
    return "list of " + type_name<typename T::value_type>();
  else if constexpr (std::is_same_v<T, CreationValue>)
    return "value";
  else if constexpr (std::is_same_v<T, RpcArg>)
    return "arg";
  else
    return std::string(Table<T>::name);
}

// The range as the page writes it: none for a nested struct or where the type's whole range is
// allowed.
template <class T>
std::string range_text(Limits lim) {
  if constexpr (Struct<T> || is_variant<T>::value) {
    return "";
  } else {
    if constexpr (std::is_same_v<T, bool>) return "";
    // A u8 bounded by 0..255 says nothing that its type does not, so its range is left out, while
    // the cause of JoinFailed prints as 1..4.
    if constexpr (std::is_integral_v<T>)
      if (lim.lo == double(std::numeric_limits<T>::min()) && lim.hi == double(std::numeric_limits<T>::max())) return "";
    if constexpr (std::is_same_v<T, float>)
      if (lim.lo == -std::numeric_limits<float>::max() && lim.hi == std::numeric_limits<float>::max()) return "";
    return number_text(lim.lo) + ".." + number_text(lim.hi);
  }
}

template <class T>
std::string values_text(Limits lim) {
  std::string out;
  // Gives each value of an enum's range as its number and name, joined by commas, and nothing for
  // other types. An enum used in a table therefore needs a name_of() overload.
  if constexpr (std::is_enum_v<T>)
    for (int v = int(lim.lo); v <= int(lim.hi); ++v)
      out += (out.empty() ? "" : ", ") + std::to_string(v) + " " + std::string(name_of(static_cast<T>(v)));
  return out;
}

struct TableText {
  std::vector<WireTable> messages;
  std::vector<WireTable> structs;

  bool listed(const std::string& name) const {
    // Tables are told apart by name alone, so two structs with the same name would appear as one.
    return std::any_of(structs.begin(), structs.end(), [&](const WireTable& t) { return t.name == name; });
  }
  template <class T>
  WireField describe(std::string name, Limits lim) {
    // Mentioning a type is what gets its table listed, so the structs appear in the order in which
    // fields first refer to them.
    note<T>();
    return {std::move(name), type_name<T>(), range_text<T>(lim), values_text<T>(lim)};
  }
  // A struct, list element or alternative carried inside a message gets its own table, once.
  template <class T>
  void note() {
    if constexpr (is_vector<T>::value) {
      note<typename T::value_type>();
    } else if constexpr (is_variant<T>::value) {
      if (listed(type_name<T>())) return;
      // The entry goes in before its fields are described, so it precedes the tables nested in it
      // and a repeated mention finds it listed. Describing the fields may grow the vector and move
      // its elements, so the entry is reached by index and not by reference.
      structs.push_back({type_name<T>(), -1, false, {}});
      const std::size_t at = structs.size() - 1;
      structs[at].fields = alternatives_of<T>(std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (Struct<T> && !Message<T>) {
      // Messages nested in other messages do not get here, because messages_of() already gives
      // them a table.
      if (listed(type_name<T>())) return;
      structs.push_back({type_name<T>(), -1, false, {}});
      const std::size_t at = structs.size() - 1;
      structs[at].fields = fields_of<T>();
    }
  }
  // An alternative is a field named by its tag.
  template <class V, std::size_t... I>
  std::vector<WireField> alternatives_of(std::index_sequence<I...>) {
    std::vector<WireField> out;
    (out.push_back(describe<std::variant_alternative_t<I, V>>("tag " + std::to_string(I),
                                                              alternative_limits<std::variant_alternative_t<I, V>>())),
     ...);
    return out;
  }
  template <class S>
  std::vector<WireField> fields_of() {
    std::vector<WireField> out;
    // describe_member() is there to deduce the member's type from the Field, which the generic
    // lambda does not name.
    std::apply([&](const auto&... f) { (out.push_back(describe_member(f)), ...); }, Table<S>::fields);
    return out;
  }
  template <class S, class T>
  WireField describe_member(const Field<S, T>& f) {
    return describe<T>(std::string(f.name), f.limits);
  }
  template <class M>
  void message(bool operation) {
    messages.push_back({std::string(Table<M>::name), int(Table<M>::id), operation, fields_of<M>()});
  }
  template <class V, std::size_t... I>
  void messages_of(bool operation, std::index_sequence<I...>) {
    (message<std::variant_alternative_t<I, V>>(operation), ...);
  }
};

}  // namespace

std::vector<WireTable> wire_tables() {
  TableText text;
  // Operations come first, then events, each in the order of its variant, and the shared structs
  // follow after both. That order is the order of the result.
  text.messages_of<Operation>(true, std::make_index_sequence<std::variant_size_v<Operation>>{});
  text.messages_of<Event>(false, std::make_index_sequence<std::variant_size_v<Event>>{});
  std::vector<WireTable> out = std::move(text.messages);
  out.insert(out.end(), text.structs.begin(), text.structs.end());
  return out;
}

}  // namespace bb::net
