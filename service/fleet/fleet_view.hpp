#pragma once
// What one process of a region tells the others through the room directory, and what it reads
// back about them. Plain data: the directory serialises it, placement reads it.

#include <cstdint>
#include <string>
#include <vector>

namespace bb::service {

// A room as the fleet sees it. Only open, visible rooms are published.
struct FleetRoom {
  std::string name;
  std::string version;  // game version: players of other versions never meet
  int players = 0;
  int max_players = 0;
  bool operator==(const FleetRoom&) const = default;
};

// One boxbots-server process of the region.
struct FleetProcess {
  std::string id;        // unique per process run
  std::string address;   // "HOST:PORT" players connect to
  // "ws://..." or "wss://..." browser players connect to; empty for a process without a
  // WebSocket port (browser players are never sent there).
  std::string ws_address;
  std::string protocol;  // wire protocol version, decimal: redirects go only to the same
  int players = 0;
  int rooms = 0;
  int max_rooms = 0;
  bool draining = false;  // takes no new rooms
  std::vector<FleetRoom> open_rooms;
  // Not published: whether this process answered the reader's check at `address` lately (see
  // FleetProbe). Players are sent only to processes that did.
  bool answered = false;
  // ... and whether its ws_address took a TCP connection then (what a browser opens first).
  bool ws_answered = false;
  bool operator==(const FleetProcess&) const = default;
};

// Every live process of the region, the caller's own included, as last read from the directory.
struct FleetView {
  std::vector<FleetProcess> processes;
};

}  // namespace bb::service
