/*
 * Runs a helper program as a separate process and talks to it in lines over two pipes, one to its
 * stdin and one from its stdout. The constructor spawns it, and write_line and read_line then
 * carry the exchange. The exit status is collected once, by wait or else by the destructor, which
 * kills a child not yet reaped.
 */
#include "tests/platform/store/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "tests/support/wait_until.hpp"

extern char** environ;

namespace bb::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  // Close-on-exec, so that one child does not hold another child's pipes open; the copies made
  // onto the child's stdin and stdout are not.
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

  std::vector<char*> argv;
  // args is the whole argv: its first element becomes the child's argv[0], as program only names
  // the file to run.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends: while it held out[1] itself, read_line would never see end
  // of file.
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
  if (rc != 0) {
    close(to_child_);
    close(from_child_);
    throw std::runtime_error("cannot start " + program);
  }
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  close(to_child_);
  close(from_child_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered text is looked at before the clock, so a line already received is returned even
    // with a zero timeout. One read may bring "a\nb": "a" is returned and "b" stays for the next
    // call.
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{from_child_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(from_child_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

void ChildProcess::write_line(const std::string& line) {
  const std::string text = line + "\n";
  if (write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write to child");
}

// Does not reap: status_ stays empty until wait collects it.
void ChildProcess::kill_now() { kill(pid_, SIGKILL); }

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  wait_until(
      [&] {
        int status = 0;
        // A child can be reaped only once, so a stored status ends the wait without another
        // waitpid.
        if (status_ || waitpid(pid_, &status, WNOHANG) != pid_) return status_.has_value();
        status_ = status;
        return true;
      },
      timeout, "the child's exit");
  return status_;
}

}  // namespace bb::test
