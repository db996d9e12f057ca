#pragma once
// What the fleet's tests share: a reader of the region's directory that registers nothing, and
// whole boxbots-server processes.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/fleet/room_directory.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/wait_until.hpp"

namespace bb::test {

using namespace std::chrono_literals;
using service::FleetView;

// Reads the region as any process would, without registering itself.
class Observer {
 public:
  explicit Observer(const std::string& url) {
    service::DirectoryConfig c;
    c.address = *service::parse_redis_url(url, nullptr);
    c.region = "test";
    c.heartbeat = 100ms;
    dir_ = std::make_unique<service::RoomDirectory>(c);
    dir_->start();
  }
  FleetView view() const { return dir_->view(); }
  std::size_t processes() const { return view().processes.size(); }
  bool has_address(const std::string& address) const {
    const auto v = view();
    return std::any_of(v.processes.begin(), v.processes.end(), [&](const auto& p) { return p.address == address; });
  }

 private:
  std::unique_ptr<service::RoomDirectory> dir_;
};

// Whole processes: what an orchestrator does to them. Each listens on ports the system picks
// (--port 0, --metrics-port 0) and says which in its log, so parallel tests never collide.
struct BoxbotsServer : ServerProcess {
  explicit BoxbotsServer(std::vector<std::string> args, std::vector<std::string> env = {})
      : ServerProcess(BB_SERVER_BINARY, std::move(args), std::move(env)) {}
};

}  // namespace bb::test
