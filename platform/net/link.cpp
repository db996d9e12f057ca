/*
 * Picks the transport for an address and hands it back unconnected; the caller still has to call
 * connect() on it. The in-page link is tested for first in both builds, and what remains depends
 * on the platform compiled for.
 */
#include "platform/net/link.hpp"

#include <algorithm>
#include <cctype>

#include "platform/net/in_page_link.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

#include "platform/net/websocket_link.hpp"
#else
#include "platform/net/enet_link.hpp"
#endif

namespace bb::net_detail {

namespace {

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin(), [](char p, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == p;
         });
}

}  // namespace

std::unique_ptr<Link> make_link(std::string_view address,
                                const std::function<std::shared_ptr<net::LocalPipe>()>& open_pipe,
                                const Resolver& resolve_host, std::string& error) {
  if (address == "embedded") {
    if (!open_pipe) {
      error = "no room service in this page";
      return nullptr;
    }
    return std::make_unique<InPageLink>(open_pipe);
  }
  const bool websocket = starts_with_nocase(address, "ws://") || starts_with_nocase(address, "wss://");
#ifdef __EMSCRIPTEN__
  (void)websocket;
  (void)resolve_host;  // the browser looks names up itself
  return std::make_unique<WebSocketLink>();
#else
  if (websocket) {
    error = "WebSocket addresses are for the browser build; this one wants HOST:PORT";
    return nullptr;
  }
  auto link = std::make_unique<EnetLink>();
  link->set_resolver(resolve_host);
  return link;
#endif
}

}  // namespace bb::net_detail
