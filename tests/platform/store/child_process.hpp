#pragma once
// A real child process started from an executable, with its stdin and stdout on pipes, for
// tests that need a second process (crash, contention). Killed and reaped when destroyed.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bb::test {

class ChildProcess {
 public:
  // Starts program with args (argv[0] is program). Throws std::runtime_error if it cannot.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to timeout for the next line on the child's stdout; nullopt on time-out or EOF.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  void write_line(const std::string& line);
  void kill_now();  // SIGKILL
  // Waits up to timeout for the child to end; its waitpid status, or nullopt on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffered_;
  std::optional<int> status_;
};

}  // namespace bb::test
