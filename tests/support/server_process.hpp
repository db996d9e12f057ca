#pragma once
// A whole boxbots-server process for tests, with its output in a temporary log file: what an
// orchestrator, or a crash, does to a server. Killed (SIGKILL) when the object goes.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bb::test {

class ServerProcess {
 public:
  // Starts `binary` with `args` at once, with `env` ("NAME=value") added to the test's own
  // environment.
  ServerProcess(std::string binary, std::vector<std::string> args, std::vector<std::string> env = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  void signal(int s);
  // Everything it has logged so far.
  std::string log() const;
  // Whether it has exited within `timeout` (reaping it).
  bool exits_within(std::chrono::milliseconds timeout);
  // The port in the first log line containing `before` ("listening on 127.0.0.1:", "metrics on
  // http://127.0.0.1:"), once it is written; 0 if it never is.
  std::uint16_t port_after(const std::string& before, std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  pid_t pid_ = -1;
  std::string log_path_;
};

}  // namespace bb::test
