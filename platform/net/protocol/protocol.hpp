#pragma once
// The room protocol: what a client and the room service say to each other over ENet.
//   limits.hpp    protocol version, channels, field bounds, view id layout
//   messages.hpp  operations (client -> service) and events (service -> client)
//   faults.hpp    why a message is dropped
//   codec.hpp     encode / decode, table-driven and bounds-checked
// docs/protocol.md describes the wire format message by message.

#include "platform/net/protocol/codec.hpp"
#include "platform/net/protocol/faults.hpp"
#include "platform/net/protocol/limits.hpp"
#include "platform/net/protocol/messages.hpp"
