#pragma once
// A connection between a client and a room service in the same process, with no transport in
// between (the browser build's offline play): each side hands the other whole transport packets,
// in order, as a transport would deliver them on their channel; nothing is lost. Single-threaded:
// both ends are used from the one thread that runs them.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace bb::net {

struct PipePacket {
  std::uint8_t channel = 0;
  std::vector<std::uint8_t> bytes;
};

struct LocalPipe {
  std::deque<PipePacket> to_service;
  std::deque<PipePacket> to_client;
  bool client_closed = false;   // the client hung up: the service ends the session
  bool service_closed = false;  // the service ended the session (after what is in to_client)
  // Set by the service's host: handles what the clients sent and queues what goes to them. The
  // client runs it when it looks for input, so the service needs no thread or timer of its own.
  // Cleared when the host goes.
  std::function<void()> run_service;
};

}  // namespace bb::net
