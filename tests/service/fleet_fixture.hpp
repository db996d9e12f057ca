#pragma once
// What the fleet's tests share: waiting on a condition, a reader of the region's directory that
// registers nothing, and whole boxbots-server processes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/fleet/room_directory.hpp"

namespace bb::test {

using namespace std::chrono_literals;
using service::FleetView;

inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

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
class ServerProcess {
 public:
  // With `env` ("NAME=value") added to the test's own environment.
  explicit ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {}) {
    char path[] = "/tmp/boxbots-server-log-XXXXXX";
    const int fd = ::mkstemp(path);
    log_path_ = path;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      for (auto& e : env) ::putenv(e.data());
      std::vector<char*> argv{const_cast<char*>(BB_SERVER_BINARY)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(BB_SERVER_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(fd);
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(log_path_.c_str());
  }
  void signal(int s) { ::kill(pid_, s); }
  // Everything it has logged so far.
  std::string log() const {
    std::ifstream in(log_path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Whether it has exited within `timeout` (reaping it).
  bool exits_within(std::chrono::milliseconds timeout) {
    return eventually([&] {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
      pid_ = -1;
      return true;
    }, timeout);
  }
  // The port in the first log line containing `before` ("listening on 127.0.0.1:", "metrics on
  // http://127.0.0.1:"), once it is written; 0 if it never is.
  std::uint16_t port_after(const std::string& before, std::chrono::milliseconds timeout = 20s) {
    std::uint16_t port = 0;
    eventually([&] {
      std::ifstream in(log_path_);
      std::string line;
      while (std::getline(in, line))
        if (auto at = line.find(before); at != std::string::npos) {
          port = static_cast<std::uint16_t>(std::atoi(line.c_str() + at + before.size()));
          return port != 0;
        }
      return false;
    }, timeout);
    return port;
  }

 private:
  pid_t pid_ = -1;
  std::string log_path_;
};

}  // namespace bb::test
