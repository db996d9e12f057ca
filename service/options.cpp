/*
 * Holds the server's option table and the functions that describe and check its rows. Each row
 * names its config member by a member pointer inside a variant, and the type held there decides
 * whether the row is treated as a whole number, a fraction or text. Defaults are read from a
 * default-constructed ServiceConfig, so the table does not repeat them. Of the two value_error()
 * forms, the one taking a config fetches the field and passes numbers on to the other, while it
 * checks text lengths itself.
 */
#include "service/options.hpp"

#include <cmath>
#include <type_traits>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"

namespace bb::service {

namespace {

using C = ServiceConfig;

// In the order --help lists them.
const ServerOption rows[] = {
    {.name = "port",
     .value_name = "N",
     .field = &C::port,
     .min = 0,
     .max = 65535,
     .meaning = "UDP port to listen on (0: any free port)"},
    {.name = "bind",
     .value_name = "ADDR",
     .field = &C::bind,
     .meaning = "IPv4 address to listen on (0.0.0.0: every interface)"},
    {.name = "region",
     .value_name = "NAME",
     .field = &C::region,
     .min = 1,
     .max = net::max_region_length,
     .meaning = "region name reported to players"},
    {.name = "max-rooms",
     .value_name = "N",
     .field = &C::max_rooms,
     .min = 1,
     .max = 1000000,
     .meaning = "most rooms held at once"},
    {.name = "max-peers",
     .value_name = "N",
     .field = &C::max_peers,
     .min = 1,
     .max = max_peer_table,
     .meaning = "most connections at once, UDP and WebSocket together",
     .default_note = "what --max-rooms needs"},
    {.name = "max-room-players",
     .value_name = "N",
     .field = &C::max_room_players,
     .min = 1,
     .max = net::max_room_players,
     .meaning = "most players in one room"},
    {.name = "max-connections-per-address",
     .value_name = "N",
     .field = &C::max_connections_per_address,
     .min = 1,
     .max = max_peer_table,
     .meaning = "most connections from one IP address (UDP and WebSocket together; IPv6 by /64)"},
    {.name = "max-pending-per-address",
     .value_name = "N",
     .field = &C::max_pending_per_address,
     .min = 1,
     .max = max_peer_table,
     .meaning = "most connections from one IP address still waiting for their hello or in the transport handshake"},
    {.name = "hello-timeout",
     .value_name = "S",
     .field = &C::hello_timeout_s,
     .min = 0.05,
     .max = 60,
     .meaning = "seconds a new connection has to say hello"},
    {.name = "busy-hello-timeout",
     .value_name = "S",
     .field = &C::busy_hello_timeout_s,
     .min = 0.05,
     .max = 60,
     .meaning = "seconds to say hello while the connection table is 90% full"},
    {.name = "max-handshakes",
     .value_name = "N",
     .field = &C::max_handshakes,
     .min = 0,
     .max = max_peer_table,
     .meaning = "most connections in the transport handshake at once (0: half of --max-peers)"},
    {.name = "handshake-timeout",
     .value_name = "S",
     .field = &C::handshake_timeout_s,
     .min = 0.1,
     .max = 60,
     .meaning = "seconds a connection has to finish the transport handshake"},
    {.name = "max-queued-bytes",
     .value_name = "N",
     .field = &C::max_queued_bytes,
     .min = static_cast<double>(net::max_transport_packet),
     .max = 1 << 30,
     .meaning = "bytes held for one receiver (sent, not acknowledged) before it is disconnected"},
    {.name = "max-queued-packets",
     .value_name = "N",
     .field = &C::max_queued_packets,
     .min = 16,
     .max = 1000000,
     .meaning = "packets held for one receiver before it is disconnected"},
    {.name = "status-interval",
     .value_name = "S",
     .field = &C::status_interval_s,
     .min = 0.1,
     .max = 86400,
     .off = 0,
     .meaning = "seconds between load lines 'rooms=R players=P' (0: none)"},
    {.name = "tick-ms",
     .value_name = "N",
     .field = &C::tick_ms,
     .min = 0,
     .max = 50,
     .meaning = "milliseconds a service pass gathers before sending merged datagrams"},
    {.name = "state-hold-ms",
     .value_name = "N",
     .field = &C::state_hold_ms,
     .min = 0,
     .max = 1000,
     .meaning = "longest a room's state waits for its members' updates before going out"},
    {.name = "directory",
     .value_name = "URL",
     .field = &C::directory,
     .meaning = "room directory shared by the region's processes, redis://[USER[:PASSWORD]@]HOST:PORT "
                "(none: this process alone)"},
    {.name = "directory-password-file",
     .value_name = "FILE",
     .field = std::monostate{},
     .meaning = "file whose first line is the directory's password (else $BOXBOTS_REDIS_PASSWORD, unless the "
                "URL has one); never logged"},
    {.name = "public-address",
     .value_name = "HOST:PORT",
     .field = &C::public_address,
     .meaning = "where players of other processes are sent (needed with --directory on 0.0.0.0)"},
    {.name = "public-ws-address",
     .value_name = "URL",
     .field = &C::public_ws_address,
     .meaning = "ws:// or wss:// URL where browser players of other processes are sent, at most 64 characters "
                "(default: the --public-address or --bind host with --ws-port)"},
    {.name = "metrics-port",
     .value_name = "N",
     .field = &C::metrics_port,
     .min = -1,
     .max = 65535,
     .meaning = "TCP port for HTTP /metrics, /live and /ready on the bind address (-1: none, 0: any free)"},
    {.name = "ws-port",
     .value_name = "N",
     .field = &C::ws_port,
     .min = -1,
     .max = 65535,
     .meaning = "TCP port for browser players over WebSocket on the bind address (-1: none, 0: any free)"},
    {.name = "ws-cert",
     .value_name = "FILE",
     .field = &C::ws_cert,
     .meaning = "PEM certificate (chain) for wss:// on --ws-port; with --ws-key"},
    {.name = "ws-key", .value_name = "FILE", .field = &C::ws_key, .meaning = "PEM private key of --ws-cert"},
    {.name = "ws-trusted-proxy",
     .value_name = "ADDR",
     .field = &C::ws_trusted_proxies,
     .meaning = "address of a reverse proxy in front of --ws-port whose X-Forwarded-For is believed (repeatable)"},
    // The packaged service's unit waits 45 s for a stop (TimeoutStopSec); an hour is the most
    // any orchestrator gives a server to finish.
    {.name = "drain-grace",
     .value_name = "S",
     .field = &C::drain_grace_s,
     .min = 0,
     .max = 3600,
     .meaning = "seconds rooms in play may go on after SIGTERM before the process stops"},
};

// Whether an OptionField alternative is a number.
template <class M>
constexpr bool is_number_field = std::is_same_v<M, std::uint16_t C::*> || std::is_same_v<M, int C::*> ||
                                 std::is_same_v<M, std::size_t C::*> || std::is_same_v<M, double C::*>;

// The field's value as a number, or nothing for text.
std::optional<double> number_in(const ServerOption& option, const ServiceConfig& config) {
  // A member pointer is not bound to an object, so the same row reads the defaults for
  // default_text() and a finished configuration for value_error().
  return std::visit(
      [&](auto member) -> std::optional<double> {
        // The choice has to be made at compile time: the cast in the first branch would not
        // compile for a string, a list or std::monostate.
        if constexpr (is_number_field<decltype(member)>)
          return static_cast<double>(config.*member);
        else
          return std::nullopt;
      },
      option.field);
}

// Limits are stored as double whatever the field's type. Going through long long prints the port
// limit as "65535" with no decimals; the cast drops any fraction, so whole-number rows need whole
// limits.
std::string number_text(const ServerOption& option, double v) {
  if (option.is_whole_number()) return std::to_string(static_cast<long long>(v));
  return str(v);
}

}  // namespace

bool ServerOption::is_number() const {
  // The answer depends only on which alternative the variant holds, so no configuration is needed.
  // Strings, lists and std::monostate give false.
  return std::visit([](auto member) { return is_number_field<decltype(member)>; }, field);
}

// Of the number types a row can hold, double is the one that may carry a fraction; ruling it out
// leaves uint16_t, int and size_t.
bool ServerOption::is_whole_number() const { return is_number() && !std::holds_alternative<double C::*>(field); }

// The table has static storage, so this span and the pointers from find_server_option() stay valid
// while the program runs.
std::span<const ServerOption> server_options() { return rows; }

// Matches the whole name without its dashes: "port" finds a row, "--port" gives nullptr.
const ServerOption* find_server_option(std::string_view name) {
  for (const ServerOption& o : rows)
    if (o.name == name) return &o;
  return nullptr;
}

std::string default_text(const ServerOption& option) {
  // The note has to win over the member's value: max-peers is a number field, but its default
  // follows max-rooms, so printing the member would mislead.
  if (!option.default_note.empty()) return std::string(option.default_note);
  const ServiceConfig defaults;
  if (const auto v = number_in(option, defaults)) return number_text(option, *v);
  if (const auto* text = std::get_if<std::string C::*>(&option.field)) return defaults.*(*text);
  // Reached by lists and by std::monostate rows, which have no single value to show.
  return {};
}

std::string range_text(const ServerOption& option) {
  if (option.is_number()) {
    const std::string range = number_text(option, option.min) + ".." + number_text(option, option.max);
    // The extra value is written apart because it lies outside the range: for status-interval, 0
    // is taken but nothing between 0 and 0.1 is.
    return option.off ? number_text(option, *option.off) + ", or " + range : range;
  }
  // For text the limits count length, and a maximum of 0 means unlimited. So region gets a range
  // that starts at 1, while bind, which sets neither limit, falls through to the empty string.
  if (option.max > 0)
    return str(static_cast<long long>(option.min), "..", static_cast<long long>(option.max), " characters");
  return {};
}

std::optional<std::string> value_error(const ServerOption& option, double value) {
  // This must come before the range test, which would refuse the extra value: status-interval
  // takes 0 although its minimum is 0.1, and 0.05 still fails below.
  if (option.off && value == *option.off) return std::nullopt;
  // True at once for double fields, where fractions are fine. For the others the value must equal
  // its floor, so 2.5 is refused for max-rooms but passes here for hello-timeout.
  const bool whole = !option.is_whole_number() || std::floor(value) == value;
  // Both limits are inclusive: port takes 0 and 65535 but not 65536. NaN and the infinities are
  // refused whatever the limits are.
  if (std::isfinite(value) && whole && value >= option.min && value <= option.max) return std::nullopt;
  // Built in pieces to suit the row. A bad port reads "port must be a whole number between 0 and
  // 65535", a bad status-interval "status-interval must be 0 or between 0.1 and 86400", each
  // followed by the value given.
  std::string taken = str("between ", number_text(option, option.min), " and ", number_text(option, option.max));
  if (option.off) taken = str(number_text(option, *option.off), " or ", taken);
  return str(option.name, " must be ", option.is_whole_number() ? "a whole number " : "", taken, "; got ", value);
}

std::optional<std::string> value_error(const ServerOption& option, const ServiceConfig& config) {
  // Numbers end here, with the same rules and wording as a value checked on its own. The call
  // picks the double overload, so it does not recurse.
  if (const auto v = number_in(option, config)) return value_error(option, *v);
  // The maximum is tested too, because a text row without limits has min and max both 0 and would
  // otherwise accept nothing but an empty string.
  if (const auto* text = std::get_if<std::string C::*>(&option.field); text && option.max > 0) {
    const std::size_t length = (config.*(*text)).size();
    // An empty region is refused here, as its length of 0 is below the minimum of 1.
    if (length < option.min || length > option.max)
      return str(option.name, " must be ", range_text(option), "; got ", length);
  }
  // Also the result for lists and std::monostate rows, whose contents are not checked here.
  return std::nullopt;
}

}  // namespace bb::service
