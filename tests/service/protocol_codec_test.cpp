// The wire codec: encode then decode is identity for every message, and decoders reject what
// their tables rule out without losing the messages that follow in the same packet.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/net/protocol/protocol.hpp"

namespace bb::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fractions must come back bit for bit, because the round trip compares with ==. The lowest
// 32-bit integer is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int before
// the minus sign is applied.
Instantiate sample_object() {
  return Instantiate{make_view_id(3, 17),
                     "Player",
                     {59.5F, -60.0F, 0.0F},
                     {0, 0, 0.7071F, 0.7071F},
                     0,
                     {std::int32_t{300017}, std::string("vobu123"), std::int32_t{-2147483647 - 1}}};
}

// Many fields sit exactly at their limit (name lengths, actor, state bytes, the last view index),
// so a bound that is off by one fails the round trip. Each call builds a new list with equal
// contents, which lets one be encoded while another serves as the expectation.
std::vector<Operation> sample_operations() {
  return {
      Hello{protocol_version, std::string(max_version_length, 'v'), "vobu123"},
      JoinLobby{},
      JoinRandomRoom{},
      CreateRoom{"", 15, true, false},
      LeaveRoom{true},
      SetNickname{std::string(max_nickname_length, 'n')},
      SetPlayerProperty{{"score", -7}},
      SetMaster{max_actor},
      CloseConnection{1},
      sample_object(),
      Destroy{make_view_id(1, 1)},
      Rpc{make_view_id(2, 5), "aiscore", {std::int32_t{42}, 1.5F, true, std::string("")}},
      State{{{make_view_id(1, 1), {1, 2, 3, 4, 5}},
             {make_view_id(1, 2), Bytes(max_state_bytes, 0xFF)},
             {make_view_id(max_actor, view_ids_per_actor - 1), {}}}},
      LoadScene{"room_game"},
      Ping{0xFFFFFFFFU},
  };
}

// Empty and filled lists stand side by side: RoomJoined holds one player with a property and one
// with none, and the RpcEvent has no arguments. An event without an entry here is not covered by
// the round trip.
std::vector<Event> sample_events() {
  return {
      Welcome{protocol_version, "eu"},
      LobbyJoined{},
      JoinFailed{JoinFailCause::no_match_found},
      RoomJoined{"room-1", 2, 1, 15, true, true, "room_game", {{1, "a", {{"score", 3}}}, {2, "b", {}}}},
      LeftRoom{},
      PlayerJoined{{4, "late", {{"score", 0}, {"k", 1}}}},
      PlayerLeft{4, true},
      MasterChanged{2},
      PropertyChanged{2, {"score", 99}},
      NicknameChanged{2, "renamed"},
      Instantiated{3, sample_object(), 123456},
      Destroyed{make_view_id(3, 17)},
      RpcEvent{1, Rpc{make_view_id(3, 17), "addkill", {}}},
      StateEvent{{{make_view_id(3, 17), {9, 9}}}},
      SceneLoad{"room_name"},
      Disconnect{DisconnectCause::closed_by_master},
      Pong{123, 4567},
  };
}

TEST(ProtocolCodec, EveryMessageRoundTripsAndPacksIntoOnePacket) {
  Bytes packet;
  for (const auto& op : sample_operations()) ASSERT_TRUE(encode(op, packet)) << name_of(id_of(op));
  // Each decode moves the front of this span past the message it read, so the loop keeps no offset
  // and the decoder must find every boundary itself.
  std::span<const std::uint8_t> rest(packet);
  for (const auto& expected : sample_operations()) {
    Operation got;
    ASSERT_EQ(decode_operation(rest, got), Fault::none) << name_of(id_of(expected));
    EXPECT_EQ(got, expected) << name_of(id_of(expected));
  }
  // Bytes left here would mean the encoder wrote more than the decoder consumed, which comparing
  // the messages alone would not show.
  EXPECT_TRUE(rest.empty());

  packet.clear();
  for (const auto& ev : sample_events()) ASSERT_TRUE(encode(ev, packet)) << name_of(id_of(ev));
  // The span has to be taken again: the buffer was refilled, and growing it may have moved its
  // storage.
  rest = packet;
  for (const auto& expected : sample_events()) {
    Event got;
    ASSERT_EQ(decode_event(rest, got), Fault::none) << name_of(id_of(expected));
    EXPECT_EQ(got, expected) << name_of(id_of(expected));
  }
  EXPECT_TRUE(rest.empty());
}

TEST(ProtocolCodec, EncoderRefusesValuesOutsideTheTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A copy of an object that encodes well, with a single field spoilt, so that a refusal can only
  // come from that field.
  Instantiate far = sample_object();
  far.position.x = max_coordinate * 2;
  Instantiate not_a_number = sample_object();
  not_a_number.rotation.w = nan;
  const std::vector<Operation> bad = {
      Hello{protocol_version, "", "x"},                        // empty version
      SetNickname{std::string(max_nickname_length + 1, 'n')},  // too long
      CreateRoom{"", 0, true, true},                           // no players
      CreateRoom{"", max_room_players + 1, true, true},
      SetMaster{0},
      far,
      not_a_number,
      Destroy{7},  // not a view id
      Rpc{make_view_id(1, 1), "m", std::vector<RpcArg>(max_rpc_args + 1, RpcArg{1})},
      Rpc{make_view_id(1, 1), "m", {RpcArg{nan}}},
      State{{}},  // no entries
      State{{{make_view_id(1, 1), Bytes(max_state_bytes + 1)}}},
      State{{{make_view_id(2, 0), {1}}}},  // view index 0
  };
  for (const auto& op : bad) {
    // The marker byte stands for messages already in the packet. A refused message must leave them
    // as they are and add nothing, even if fields before the bad one had already been accepted.
    Bytes out{0xAB};
    EXPECT_FALSE(encode(op, out)) << name_of(id_of(op));
    EXPECT_EQ(out, Bytes{0xAB}) << "nothing appended for " << name_of(id_of(op));
  }
}

// Hand-made bodies: the decoder must see these exact bytes, which no encoder would write.
Bytes message(MessageId id, Bytes body) {
  // The length goes out as one byte, which is a complete varint only below 128; the longest body
  // built in these tests has 34 bytes.
  Bytes m{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(body.size())};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

TEST(ProtocolCodec, DecoderRejectsForgedBodiesAndKeepsTheNextMessage) {
  // Zig-zag turns 100001 into 200002, which is cut into groups of seven bits, lowest first: 66, 26
  // and 12. The first two carry the continuation bit, giving 0xC2 and 0x9A; the last stays 0x0C.
  const std::uint8_t view_lo = 0xC2, view_hi = 0x9A, view_top = 0x0C;  // zig-zag 100001: 3 bytes
  const Bytes view{view_lo, view_hi, view_top};
  auto with_view = [&](Bytes tail) {
    Bytes b = view;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    Fault fault;
  };
  // The faults also fix the order of checks. An rpc count of 8 is within the table but has no
  // bytes behind it: malformed. A count of 9 lacks its bytes too, yet is out of range, so the
  // limit is tested first. In the last case 0x14 0x50 reads as actor 0001, a 0 that ends the
  // actor, a 1 for index 1, 000101 for five bits of state, and four bits that remain.
  const std::vector<Case> cases = {
      {"truncated body", message(MessageId::destroy, {view_lo, view_hi}), Fault::malformed},
      {"trailing bytes", message(MessageId::destroy, with_view({0})), Fault::malformed},
      {"event id sent as operation", message(MessageId::destroyed, view), Fault::unknown_message},
      {"unknown id", message(MessageId{200}, {}), Fault::unknown_message},
      {"bool other than 0 or 1", message(MessageId::leave_room, {2}), Fault::out_of_range},
      {"view id zero", message(MessageId::destroy, {0}), Fault::out_of_range},
      {"varint longer than five bytes", message(MessageId::destroy, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
       Fault::malformed},
      {"max_players above the table", message(MessageId::create_room, {0, 33, 1, 1}), Fault::out_of_range},
      {"string length beyond the body", message(MessageId::set_nickname, {5, 'a'}), Fault::malformed},
      {"string longer than the table",
       [] {
         Bytes b{33};
         b.insert(b.end(), 33, 'n');
         return message(MessageId::set_nickname, b);
       }(),
       Fault::out_of_range},
      {"list count beyond the body", message(MessageId::rpc, with_view({1, 'm', 8})), Fault::malformed},
      {"list count above the table", message(MessageId::rpc, with_view({1, 'm', 9})), Fault::out_of_range},
      {"rpc argument tag out of range", message(MessageId::rpc, with_view({1, 'm', 1, 4, 0})), Fault::out_of_range},
      {"NaN float argument", message(MessageId::rpc, with_view({1, 'm', 1, 1, 0x00, 0x00, 0xC0, 0x7F})),
       Fault::out_of_range},
      {"empty state", message(MessageId::state, {0}), Fault::out_of_range},
      // Entries are bits: actor 0, index 1, no state.
      {"state entry of actor 0", message(MessageId::state, {1, 0x04, 0x00}), Fault::out_of_range},
      // Actor 1, index 100000 (99998 in groups of four bits), no state.
      {"state view index past its actor's range", message(MessageId::state, {1, 0x13, 0xB3, 0x6C, 0x44, 0x00}),
       Fault::out_of_range},
      // Actor 1, index 1, five bits of state of which four are there.
      {"state bits beyond the body", message(MessageId::state, {1, 0x14, 0x50}), Fault::malformed},
  };
  Bytes ping;
  ASSERT_TRUE(encode(Operation{Ping{5}}, ping));
  for (const auto& c : cases) {
    Bytes packet = c.bytes;
    packet.insert(packet.end(), ping.begin(), ping.end());
    std::span<const std::uint8_t> rest(packet);
    Operation op;
    EXPECT_EQ(decode_operation(rest, op), c.fault) << c.what;
    // Recovery rests on the length in the header: however early the first call gave up, it must
    // skip the whole framed body, or this call would start in the middle of it.
    ASSERT_EQ(decode_operation(rest, op), Fault::none) << c.what << ": the next message is lost";
    EXPECT_EQ(op, Operation{Ping{5}}) << c.what;
  }
}

TEST(ProtocolCodec, BrokenFramingEndsThePacket) {
  const std::vector<Bytes> frames = {
      {static_cast<std::uint8_t>(MessageId::ping)},            // no length
      {static_cast<std::uint8_t>(MessageId::ping), 0x80},      // unfinished length
      {static_cast<std::uint8_t>(MessageId::ping), 40, 1, 2},  // length beyond packet
  };
  // Without a usable length there is no telling where the next message starts, so the decoder has
  // to empty the span. A caller that loops until the span is empty then stops instead of reading
  // garbage as messages.
  for (const auto& f : frames) {
    std::span<const std::uint8_t> rest(f);
    Operation op;
    EXPECT_EQ(decode_operation(rest, op), Fault::malformed);
    EXPECT_TRUE(rest.empty());
  }
}

TEST(ProtocolCodec, StateEntriesAreBitsWithShortKeysForLowActorsAndIndices) {
  // The actor and the index in groups of 4 bits (the index 1 in one bit) and the number of state
  // bits: a robot (index 1) of an actor below 16 costs 12 bits besides its state, and entries
  // follow each other bit by bit.
  struct Case {
    // An entry's key takes 5 bits for each group of the actor, 1 bit that tells index 1 from the
    // others, 5 for each group of index - 2 if it is another, and 6 for the number of state bits.
    // Actor 255 with index 18 needs two groups for each: 10 + 1 + 10 + 6 = 27.
    std::int32_t actor, index;
    std::size_t key_bits;
  } cases[] = {{1, 1, 12},  {15, 1, 12},   {16, 1, 17},
               {15, 2, 17}, {255, 18, 27}, {max_actor, view_ids_per_actor - 1, 52}};
  for (const Case& c : cases) {
    StateEventWriter writer;
    // The bit count, not the size of the vector, decides what is written: 29 bits use only part of
    // the fourth byte. For actor 1 and index 1 both entries make 2 * 12 + 29 + 1 = 54 bits, so 7
    // bytes, or 10 with the three in front.
    writer.add(make_view_id(c.actor, c.index), Bytes(4, 0xAA), 29);
    writer.add(make_view_id(c.actor, c.index), Bytes(1, 0x80), 1);
    // id, length, count, then both entries and the padding of their last byte
    EXPECT_EQ(writer.encoded_size(), 3 + (2 * c.key_bits + 29 + 1 + 7) / 8) << c.actor << " " << c.index;
  }
  // More than 62 bits take 9 more for their number.
  StateEventWriter writer;
  writer.add(make_view_id(1, 1), Bytes(max_state_bytes, 0xFF), max_state_bytes * 8);
  EXPECT_EQ(writer.encoded_size(), 3 + (12 + 9 + max_state_bytes * 8 + 7) / 8);
}

TEST(ProtocolCodec, MergedStateWriterMatchesTheEncoderAndBitsComeBackExactly) {
  StateEvent expected;
  StateEventWriter writer;
  // Using i for both actor and index crosses the points where keys grow: index 2, actor 16 and
  // index 18. Lengths run from 0 to 8 bytes. For i = 11 the entry has two bytes of 0xFB with 3
  // bits unused, so the last becomes 0xF8 and 13 bits are sent.
  for (std::int32_t i = 1; i <= 20; ++i) {
    StateEntry e{make_view_id(i, i), Bytes(std::size_t(i % 9), std::uint8_t(0xF0 | i)), 0};
    // Entries 9 and 18 are empty and must keep zero unused bits: there is no last byte to mask,
    // and the encoder refuses an empty entry that claims unused bits.
    if (!e.bytes.empty()) {
      e.unused_bits = std::uint8_t(i % 8);
      e.bytes.back() = std::uint8_t(e.bytes.back() & (0xFF << e.unused_bits));  // read back as zeros
    }
    writer.add(e.view_id, e.bytes, e.bits());
    expected.entries.push_back(e);
  }
  Bytes from_writer;
  writer.append_to(from_writer);
  EXPECT_EQ(from_writer.size(), writer.encoded_size());
  Bytes from_encoder;
  ASSERT_TRUE(encode(Event{expected}, from_encoder));
  EXPECT_EQ(from_writer, from_encoder);
  std::span<const std::uint8_t> rest(from_writer);
  Event decoded;
  ASSERT_EQ(decode_event(rest, decoded), Fault::none);
  EXPECT_EQ(decoded, Event{expected});

  // Bits beyond the last entry that are not zero, and entries whose bytes do not match their
  // bits, are refused.
  Bytes spoilt = from_encoder;
  // The entries take 930 bits, which end two bits into the last byte, so its lowest bit is
  // padding. Which of the two faults results is left open.
  spoilt.back() |= 1;
  rest = spoilt;
  const Fault padding = decode_event(rest, decoded);
  EXPECT_TRUE(padding == Fault::malformed || padding == Fault::out_of_range);
  Bytes out;
  // Unused bits must stay below 8, as a wholly unused last byte should not be in the entry at all.
  EXPECT_FALSE(encode(Event{StateEvent{{{make_view_id(1, 1), {1, 2}, 8}}}}, out));
  EXPECT_FALSE(encode(Event{StateEvent{{{make_view_id(1, 1), {}, 3}}}}, out));
}

}  // namespace
}  // namespace bb::net
