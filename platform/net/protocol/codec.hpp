#pragma once
// Encoding and decoding of room protocol messages (messages.hpp).
//
// A packet holds one or more messages back to back. A message is its id (one byte), the length
// of its body (unsigned LEB128) and the body. Body fields follow the message's table in order:
// integers of one byte raw, other integers as LEB128 (signed ones zig-zagged), floats as 4 bytes
// little-endian IEEE 754, bools as one byte 0 or 1, strings and byte lists as a LEB128 length
// and the bytes, lists as a LEB128 count and the elements (state entries as bits), alternatives
// (creation values, rpc arguments) as a one-byte tag and the value. docs/protocol.md has every
// table.
//
// Decoders bounds-check everything and reject any value outside its table's range, so a decoded
// message always satisfies the ranges documented in messages.hpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/protocol/faults.hpp"
#include "platform/net/protocol/messages.hpp"

namespace bb::net {

MessageId id_of(const Operation& op);
MessageId id_of(const Event& event);
// The channel a message travels on: state_channel for State and StateEvent, else reliable_channel.
std::uint8_t channel_of(MessageId id);
std::string_view name_of(MessageId id);

// Appends one message to out. Returns false and appends nothing when a field is outside its
// table's range (the peer would drop the message anyway).
bool encode(const Operation& op, std::vector<std::uint8_t>& out);
bool encode(const Event& event, std::vector<std::uint8_t>& out);

// Decodes the next message of a packet and advances `rest` past it. Returns Fault::none and sets
// `out` on success. When the body is bad but its length was readable (Fault::out_of_range,
// Fault::unknown_message, Fault::malformed inside the body) `rest` skips just that message, so the
// caller may go on with the next; when the framing itself is broken `rest` becomes empty.
// Operations and events have separate id ranges: an event id is unknown to decode_operation.
Fault decode_operation(std::span<const std::uint8_t>& rest, Operation& out);
Fault decode_event(std::span<const std::uint8_t>& rest, Event& out);

// The field tables as docs/protocol.md writes them, which a test holds the page to: every message
// (operations, then events) and after them every struct, list element and alternative the
// messages carry.
struct WireField {
  std::string name;    // an alternative's is "tag N"
  std::string type;    // "u8", "u16", "u32", "i32", "f32", "bool", "enum", "string", "bytes",
                       // "list of <type>", or a table's name ("vec3", "value", "instantiate", ...)
  std::string range;   // "lo..hi"; empty where the type's whole range is allowed or for a table
  std::string values;  // an enum's values in its range, "1 NameOfOne, 2 NameOfTwo"
};
struct WireTable {
  std::string name;        // "hello", "vec3", "state entry", ...
  int id = -1;             // a message's id; -1 for a table carried inside messages
  bool operation = false;  // a message from a client (else from the service)
  std::vector<WireField> fields;
};
std::vector<WireTable> wire_tables();

// Builds one StateEvent message entry by entry without building a StateEvent first (the
// service's per-receiver merge). Entries must be within the State table's bounds.
class StateEventWriter {
 public:
  void clear();
  bool empty() const { return count_ == 0; }
  bool full() const;                 // no further entry may be added
  std::size_t encoded_size() const;  // bytes append_to would write
  void add(std::int32_t view_id, std::span<const std::uint8_t> bytes, std::size_t bits);
  void append_to(std::vector<std::uint8_t>& out) const;  // one StateEvent message

 private:
  std::vector<std::uint8_t> entries_;  // their bits
  std::size_t bits_ = 0;
  std::size_t count_ = 0;
};

}  // namespace bb::net
