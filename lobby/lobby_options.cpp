#include "lobby/lobby_options.hpp"

#include <charconv>

namespace bb {

LobbyOptions& lobby_options() {
  thread_local LobbyOptions options;
  return options;
}

bool add_server_option(std::map<std::string, std::string, std::less<>>& regions, std::string_view text) {
  const auto eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view region = text.substr(0, eq);
  const std::string_view address = text.substr(eq + 1);
  if (region != "eu" && region != "us" && region != "asie") return false;
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view port_text = address.substr(colon + 1);
  unsigned port = 0;
  const auto [end, err] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (err != std::errc() || end != port_text.data() + port_text.size() || port < 1 || port > 65535) return false;
  regions[std::string(region)] = std::string(address);
  return true;
}

}  // namespace bb
