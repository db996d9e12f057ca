// boxbots-server: one room relay service per region.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/core/log.hpp"
#include "service/fleet/redis_link.hpp"
#include "service/options.hpp"
#include "service/server.hpp"

#ifndef BB_VERSION
// Used when the build does not define a version.
#define BB_VERSION "0.0.0"
#endif

namespace {

// Plain decimal digits, with a minus sign at most: the integer parser would also take "0x10"
// (as 16) and "0b11".
const CLI::Validator decimal(
    [](std::string& text) -> std::string {
      const std::size_t sign = text.find_first_not_of('-') == 1 ? 1 : 0;
      if (text.size() == sign || text.find_first_not_of("0123456789", sign) != std::string::npos)
        return "must be a whole number in decimal digits; got '" + text + "'";
      return {};
    },
    "", "decimal");

// One option of the table on the command line: its value checked as it is read (whole numbers in
// decimal digits, numbers finite, both in the row's range) and shown in --help with the row's
// default and range. Options the table leaves to main (std::monostate) are set in `own`.
void add_option(CLI::App& app, bb::service::ServiceConfig& config, const bb::service::ServerOption& row,
                std::string* own) {
  using C = bb::service::ServiceConfig;
  const std::string flag = "--" + std::string(row.name);
  const std::string range = bb::service::range_text(row);
  std::string help(row.meaning);
  if (!range.empty()) help += bb::str(" (", range, ")");
  if (!row.default_note.empty()) help += bb::str("; default: ", row.default_note);
  const auto in_range = [&row](auto read) {
    return CLI::Validator(
        [&row, read](std::string& text) -> std::string {
          const std::optional<double> v = read(text);
          if (!v) return "must be a number; got '" + text + "'";
          auto why = bb::service::value_error(row, *v);
          return why ? *why : std::string();
        },
        "", "in range");
  };
  const auto whole = [](const std::string& text) -> std::optional<double> {
    long long v = 0;
    if (!CLI::detail::lexical_cast(text, v)) return std::nullopt;
    return static_cast<double>(v);
  };
  const auto number = [](const std::string& text) -> std::optional<double> {
    double v = 0;
    if (!CLI::detail::lexical_cast(text, v)) return std::nullopt;
    return v;
  };
  CLI::Option* option = std::visit(
      [&](auto member) -> CLI::Option* {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, std::monostate>) {
          if (own == nullptr) throw std::logic_error(flag + " has nowhere to go");
          return app.add_option(flag, *own, help);
        } else if constexpr (std::is_same_v<M, double C::*>) {
          return app.add_option(flag, config.*member, help)->check(in_range(number));
        } else if constexpr (std::is_same_v<M, std::string C::*> || std::is_same_v<M, std::vector<std::string> C::*>) {
          return app.add_option(flag, config.*member, help);
        } else {  // whole numbers, read as signed so that "-1" is an error rather than a huge number
          return app
              .add_option_function<long long>(
                  flag,
                  [&config, member](long long v) {
                    config.*member = static_cast<std::remove_reference_t<decltype(config.*member)>>(v);
                  },
                  help)
              ->check(decimal)
              ->check(in_range(whole));
        }
      },
      row.field);
  option->type_name(std::string(row.value_name));
  if (row.default_note.empty()) option->default_str(bb::service::default_text(row));
}

// The first line of a password file (a file written with a final newline keeps it out of the
// password); nothing when it cannot be read or holds no password.
std::optional<std::string> read_password(const std::string& path) {
  std::ifstream in(path);
  std::string password;
  if (!in || !std::getline(in, password)) return std::nullopt;
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) return std::nullopt;
  return password;
}

}  // namespace

int main(int argc, char** argv) {
  bb::service::ServiceConfig config;
  CLI::App app{"Boxbots room relay service"};
  app.set_version_flag("--version", std::string("boxbots-server ") + BB_VERSION);
  std::string password_file;
  for (const bb::service::ServerOption& row : bb::service::server_options())
    add_option(app, config, row, row.name == "directory-password-file" ? &password_file : nullptr);
  // Every bad value ends with status 2, as the checks after parsing do; help and version with 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (app.count("--max-peers") == 0) config.max_peers = bb::service::peers_for_rooms(config.max_rooms);
  if (!password_file.empty()) {
    auto password = read_password(password_file);
    if (!password) {
      std::fprintf(stderr, "boxbots-server: directory-password-file '%s' cannot be read or is empty\n",
                   password_file.c_str());
      return 2;
    }
    config.directory_password = std::move(*password);
  } else if (const char* env = std::getenv("BOXBOTS_REDIS_PASSWORD"); env != nullptr && *env != '\0') {
    // The environment's password is a default: a password in the URL wins.
    auto url = bb::service::parse_redis_url(config.directory, nullptr);
    if (!url || url->password.empty()) config.directory_password = env;
  }

  if (auto why = bb::service::config_error(config)) {
    std::fprintf(stderr, "boxbots-server: %s\n", why->c_str());
    return 2;
  }

  // Block the stop signals before the service thread starts so that only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bb::service::Server server(config);
  if (!server.start()) {
    std::fprintf(stderr, "boxbots-server: %s\n", server.error().c_str());
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  if (signal_number == SIGTERM && config.drain_grace_s > 0 && server.stats().players > 0) {
    // An orchestrator's stop: take nobody new, let the matches in play end, then go. A second
    // signal, or the grace period running out, stops at once.
    server.drain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(config.drain_grace_s);
    const timespec poll{0, 200'000'000};
    while (server.stats().players > 0 && std::chrono::steady_clock::now() < deadline) {
      if (sigtimedwait(&stop_signals, nullptr, &poll) > 0) break;
    }
    bb::log_info(server.stats().players > 0 ? "drain: grace period over" : "drain: every room has ended");
  }
  bb::log_info(bb::str("stopping on signal ", signal_number));
  server.stop();
  return 0;
}
