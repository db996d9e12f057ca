#pragma once
// Start-up and shut-down of the game client: the engine with its subsystems in frame order, and
// the embedded room service when a region has no server. Only main() holds this.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/window.hpp"

namespace bb {

class Engine;

// The regions a player can pick ("eu", "us", "asie").
bool is_region(std::string_view name);
std::string region_list();  // "eu, us, asie"

struct ClientOptions {
  std::string assets_dir;
  std::string data_dir;
  bool headless = false;
  WindowOptions window;
  // From the command line; 0 (or false) leaves them to what the settings remember
  // ("window_width", "window_height", "fullscreen"), else the window's defaults.
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  std::string screenshot;  // PNG path, empty for none
  std::int64_t screenshot_frame = 1;
  std::map<std::string, std::string> servers;  // region -> host:port from the command line
  bool autoplay = false;
  bool autodrive = false;  // synthetic input drives the local robot (soak runs)
  // The clock steps by a fixed frame time as fast as the machine goes (--fixed-dt): the embedded
  // service then lifts its per-second caps, which count wall time.
  bool fast_clock = false;
  double status_interval = 0;  // seconds between status lines; 0: none
  std::string motion_log;      // debug record of networked motion (NetworkClientOptions); empty: none
};

class Client {
 public:
  Client(const ClientOptions& options, std::uint64_t seed);
  ~Client();
  bool ok() const { return ok_; }  // false: start-up failed (logged)
  Engine& engine();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool ok_ = false;
};

}  // namespace bb
