/*
 * Checks an address and passes it to an opener program started as a separate process, while a
 * detached thread waits for that process so the caller is not held up. The check comes before
 * anything is started.
 */
#include "platform/device/web_address.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/core/log.hpp"

extern char** environ;

namespace bb {
namespace {
thread_local std::string opener = "xdg-open";

constexpr std::size_t max_url_length = 2048;

// Only `s` is lowered, so the prefix must be given in lower case. The cast is needed because
// tolower() is undefined for negative char values.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(),
                    [](char p, char c) { return std::tolower(static_cast<unsigned char>(c)) == p; });
}
}  // namespace

bool is_web_address(std::string_view url) {
  if (url.size() > max_url_length) return false;
  if (!std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7f; })) return false;
  std::string_view rest;
  if (starts_with_nocase(url, "https://"))
    rest = url.substr(8);
  else if (starts_with_nocase(url, "http://"))
    rest = url.substr(7);
  else
    return false;
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::string_view host = authority.substr(authority.find('@') == std::string_view::npos ? 0 : authority.find('@') + 1);
  return !host.empty() && host.front() != ':';
}

bool open_web_address(std::string_view url) {
  if (!is_web_address(url)) {
    log_warn(str("not opening \"", url, "\": only http and https addresses are opened"));
    return false;
  }
  std::string program = opener;
  // argv needs writable, null-terminated strings, which a string_view does not promise, hence the
  // local copies.
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp() returns the error number itself, so success is tested on rc and not on errno.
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
