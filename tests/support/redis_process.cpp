/*
 * Runs a redis-server as a child process and talks to it over short-lived loopback connections.
 * The constructor forks, executes the server and probes its port until a connection is accepted.
 * If the child exits first or ten seconds pass, it ends in stop(), which sets pid_ to -1, so a
 * failed start shows only through running(). A forged entry keeps a reference to the server object
 * and writes through its command() from a second thread, so the server object must outlive the
 * entry.
 */
#include "tests/support/redis_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "service/fleet/redis_link.hpp"

namespace bb::test {

// Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back. The
// socket is closed before returning so that a server can bind the same port. Returns 0 when either
// call fails.
std::uint16_t RedisProcess::free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

namespace {

bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

RedisProcess::RedisProcess(std::uint16_t port, std::string password)
    : port_(port != 0 ? port : free_port()), password_(std::move(password)) {
  const std::string port_text = std::to_string(port_);
  pid_ = ::fork();
  if (pid_ == 0) {
    std::vector<const char*> argv{"redis-server", "--port", port_text.c_str(), "--bind", "127.0.0.1", "--save", "",
                                  "--appendonly", "no",     "--loglevel",      "warning"};
    if (!password_.empty()) {
      argv.push_back("--requirepass");
      argv.push_back(password_.c_str());
    }
    argv.push_back(nullptr);
    ::execvp("redis-server", const_cast<char* const*>(argv.data()));
    // Reached only when execvp failed. _exit then ends the child without running the exit handlers
    // or flushing the stdio buffers it copied from the test process.
    std::perror("redis-server");
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts(port_)) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // it died: redis-server missing or port taken
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
}

RedisProcess::~RedisProcess() { stop(); }

std::string RedisProcess::url() const {
  return password_.empty() ? url_without_password() : "redis://:" + password_ + "@127.0.0.1:" + std::to_string(port_);
}

std::string RedisProcess::url_without_password() const { return "redis://127.0.0.1:" + std::to_string(port_); }

void RedisProcess::stop() {
  // Makes repeated calls harmless, as when the destructor follows an explicit stop(). The port and
  // password are kept, so url() still gives the address at which a later instance can be brought
  // back.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Opens a connection of its own for each call. The one two-second deadline covers connecting and
// the reply together, and a single command is sent, so the first reply is the one to judge.
bool RedisProcess::command(const std::vector<std::string>& argv) const {
  service::RedisAddress address{"127.0.0.1", port_, "", password_};
  service::RedisLink link(-1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::string why;
  if (!link.connect(address, deadline, &why)) return false;
  const auto replies = link.call({argv}, service::ReplyLimits{}, deadline, &why);
  return replies && replies->front().type != service::RedisReply::Type::error;
}

ForgedEntry::ForgedEntry(const RedisProcess& redis, std::string key, std::string value, bool expires)
    : redis_(redis), key_(std::move(key)), value_(std::move(value)), expires_(expires) {
  auto write = [this] {
    if (expires_)
      redis_.command({"SET", key_, value_, "PX", "5000"});
    else
      redis_.command({"SET", key_, value_});
  };
  // The first write runs on the constructing thread, so it has been attempted before the
  // constructor returns.
  write();
  thread_ = std::thread([this, write] {
    // For an entry that does not expire the loop ends at once, but the thread still exists, so the
    // destructor can join it in both cases.
    while (!stop_ && expires_) {
      // Ten sleeps of 50 ms make up the half second between renewals. Checking stop_ between them
      // lets the destructor wait for about one short sleep, not the whole interval.
      for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!stop_) write();
    }
  });
}

ForgedEntry::~ForgedEntry() {
  stop_ = true;
  // Joining must come before the DEL: a renewal still under way could otherwise write the key back
  // after its removal.
  thread_.join();
  redis_.command({"DEL", key_});
}

}  // namespace bb::test
