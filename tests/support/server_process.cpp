/*
 * Runs a server binary as a child whose stdout and stderr both go to one temporary file, which the
 * parent reads back by path to get the log or a port number. Exit is noticed by polling waitpid.
 * Once the child is reaped pid_ becomes -1, which keeps the destructor from signalling or waiting
 * for it again.
 */
#include "tests/support/server_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/wait_until.hpp"

namespace bb::test {

ServerProcess::ServerProcess(std::string binary, std::vector<std::string> args, std::vector<std::string> env) {
  char path[] = "/tmp/boxbots-server-log-XXXXXX";
  const int fd = ::mkstemp(path);
  // mkstemp fills in the X characters of the array in place, so the name can be copied only after
  // that call.
  log_path_ = path;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // putenv keeps the pointer it is given, not a copy; the strings stay alive until execv, and
    // only the child's environment changes.
    for (auto& e : env) ::putenv(e.data());
    std::vector<char*> argv{binary.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fd);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::unlink(log_path_.c_str());
}

void ServerProcess::signal(int s) { ::kill(pid_, s); }

std::string ServerProcess::log() const {
  std::ifstream in(log_path_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ServerProcess::exits_within(std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
      },
      timeout, "the server's exit");
}

std::uint16_t ServerProcess::port_after(const std::string& before, std::chrono::milliseconds timeout) {
  std::uint16_t port = 0;
  wait_until(
      [&] {
        // Opened anew on each attempt and scanned from the start, so lines written since the last
        // attempt are seen.
        std::ifstream in(log_path_);
        std::string line;
        while (std::getline(in, line))
          if (auto at = line.find(before); at != std::string::npos) {
            port = static_cast<std::uint16_t>(std::atoi(line.c_str() + at + before.size()));
            return port != 0;
          }
        return false;
      },
      timeout, before);
  return port;
}

}  // namespace bb::test
