// Desktop: the address goes to an opener program (xdg-open), started with no shell.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "platform/core/log.hpp"
#include "platform/device/web_address.hpp"

extern char** environ;

namespace bb {
namespace {
thread_local std::string opener = "xdg-open";
}  // namespace

bool open_web_address(std::string_view url) {
  if (!is_web_address(url)) {
    log_warn(str("not opening \"", url, "\": only http and https addresses are opened"));
    return false;
  }
  std::string program = opener;
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log_warn(str("cannot start ", program, " to open ", address));
    return false;
  }
  // The opener hands the address to the browser and exits; reap it off the main thread.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

void set_web_address_opener(std::string program) { opener = std::move(program); }

}  // namespace bb
