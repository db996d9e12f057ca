/*
 * Takes browser players over WebSocket with libwebsockets on a thread of its own and passes their
 * packets to and from the service thread. The library's callback runs each connection from accept
 * through upgrade to close; received messages become arrivals, which take_arrivals() collects
 * under the mutex. The other way, send() and close() only gather work on the service thread until
 * hand_over() passes it on and wakes the listener, which moves it into per-connection queues and
 * writes one message per writeable call. Connections are named by id across threads, so work for
 * one that has closed meanwhile is dropped. Byte counts added on one side must be taken off
 * exactly once on the other.
 */
#include "service/ws_listener.hpp"

#include <arpa/inet.h>
#include <ev.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"

namespace bb::service {

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* subprotocol = "boxbots";
// Header byte: bits 0..3 the channel, bit 7 reliable, bits 4..6 zero.
constexpr std::uint8_t header_reliable = 0x80;
constexpr std::uint8_t header_channel = 0x0f;
constexpr std::uint8_t header_reserved = 0x70;
// The header byte plus the largest packet, so the limit is on the whole message as it arrives.
constexpr std::size_t largest_message = 1 + net::max_transport_packet;
// 250,000 microseconds: a handshake that runs out of time is noticed up to a quarter of a second
// late.
constexpr lws_usec_t sweep_period_us = 250 * LWS_US_PER_MS;
// What the kernel may hold unsent for one connection (Linux doubles it for its bookkeeping). A
// fixed, small buffer keeps what a slow or lossy link has not taken in the listener's queue, where
// it counts toward --max-queued-bytes and a stale state packet can still be replaced, instead of
// in an autotuned buffer of megabytes where it would wait its turn. Game traffic is a few
// kilobytes a second; a join's burst of objects goes out in a few round trips.
constexpr int socket_send_buffer = 32 * 1024;

// Asks the kernel for an IPv6 socket and closes it again. Failure makes start() fall back to IPv4
// only.
bool ipv6_available() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Strips the line endings the library puts on its lines; errors are logged as warnings and other
// levels are dropped.
void log_from_library(int level, const char* line) {
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (level == LLL_ERR) log_warn(str("websocket: ", text));
}

}  // namespace

// The key the per-address caps count by. IPv4, plain or mapped into IPv6, gives the same 32-bit
// value; other IPv6 addresses give their first 64 bits, so all hosts of one /64 share a key. An
// unknown family gives 0.
std::uint64_t address_key(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr;
  if (address.ss_family != AF_INET6) return 0;
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::uint32_t v4 = 0;
    // Copied byte for byte, not shifted together, so it stays in network order and equals the
    // s_addr returned for plain IPv4.
    std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
    return v4;
  }
  std::uint64_t prefix = 0;
  // Most significant byte first: bytes 01 02 03 04 05 06 07 08 give 0x0102030405060708.
  for (int i = 0; i < 8; ++i) prefix = prefix << 8 | v6.s6_addr[i];
  return prefix;
}

// IPv4-mapped addresses print as plain IPv4. An unknown family, such as the zeroed peer left by a
// failed getpeername, prints as "?".
std::string address_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
      inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
    else
      inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  return text;
}

// Reads a bare IPv4 or IPv6 address, with spaces around it or square brackets allowed. A host name
// or an address with a port after it matches neither form and gives nullopt.
std::optional<sockaddr_storage> parse_address(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  // INET6_ADDRSTRLEN counts the terminating zero, so text of that length is already too long to be
  // an address.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  const std::string s(text);
  sockaddr_storage out{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(out);
  if (inet_pton(AF_INET, s.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return out;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
  if (inet_pton(AF_INET6, s.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return out;
  }
  return std::nullopt;
}

namespace {

bool same_address(const sockaddr_storage& a, const sockaddr_storage& b) {
  // Compared as text, which folds IPv4-mapped IPv6 into IPv4.
  return address_text(a) == address_text(b);
}

// One message to write: LWS_PRE bytes for the library's framing, the header byte, the packet.
struct Frame {
  std::vector<unsigned char> bytes;
  bool reliable = true;
  std::uint64_t generation = 0;  // the hand-over it came in
  // Bytes as sent: header byte and packet, without the LWS_PRE room. Each queued_bytes count uses
  // this figure when adding and when subtracting, so the two cancel out.
  std::size_t size() const { return bytes.size() - LWS_PRE; }
};

// What the service thread hands the listener's thread.
struct Handed {
  enum class What : std::uint8_t { frame, close_after_sending, close_at_once };
  What what = What::frame;
  // An id and not a pointer, because the listener's thread may delete the Link before this is
  // taken.
  std::uint64_t connection = 0;
  Frame frame;
};

}  // namespace

// Fields are grouped by the thread that may touch them. The library's callbacks run on the
// listener's thread, so Link and the maps need no lock; what crosses threads goes through the
// mutex or an atomic.
struct WsListener::Impl {
  WsOptions options;
  std::function<void()> wake;
  // The library's own loop polls every socket on every wake-up, which at a thousand players costs
  // more than the relay itself; libev's epoll loop (the library's libev plugin) wakes only for
  // the sockets with something to do. Null: the library's own loop (the plugin is missing).
  struct ev_loop* loop = nullptr;
  lws_context* context = nullptr;
  lws_vhost* vhost = nullptr;
  lws_protocols protocols[2]{};
  lws_retry_bo_t keepalive{};
  std::thread thread;
  // Set by stop() before it wakes the loop; the wake-up callback and the fallback loop read it.
  std::atomic<bool> stopping{false};
  std::uint16_t port = 0;

  // ---- the listener's thread only ----
  // One TCP connection, from accept to close.
  struct Link {
    lws* wsi = nullptr;
    sockaddr_storage peer{};
    std::uint64_t key = 0;  // of the TCP peer: what the caps at accept count
    bool proxied = false;   // from a trusted proxy
    Clock::time_point accepted{};
    // Set once by the sweep. It keeps a dying handshake from being counted again and from being
    // upgraded after all.
    bool expired = false;
    // The player's address as the proxy reported it. When empty, the TCP peer's address stands in
    // for it.
    std::optional<sockaddr_storage> forwarded;
    std::shared_ptr<WsConnection> shared;   // once upgraded
    std::list<Link*>::iterator pending_at;  // in `pending` until upgraded
    std::deque<Frame> queue;
    std::vector<std::uint8_t> message;  // the message being received
    bool close_after_sending = false;
  };
  // What one address key holds now. `links` includes the pending ones, and the entry is erased
  // when it falls to zero, so the map does not grow with past visitors.
  struct AddressLoad {
    std::size_t links = 0;
    std::size_t pending = 0;
  };
  std::size_t links = 0;
  std::unordered_map<std::uint64_t, AddressLoad> addresses;
  std::list<Link*> pending;  // not yet upgraded, oldest first
  // By connection id. The Link belongs to its socket and is deleted in forget(), which removes it
  // here first.
  std::unordered_map<std::uint64_t, Link*> upgraded;
  std::uint64_t next_id = 1;
  struct Sweep {
    lws_sorted_usec_list_t sul;  // first: the timer hands back its address
    Impl* owner;
  } sweep{};

  // ---- shared ----
  mutable std::mutex mutex;  // guards arrivals and handed
  std::vector<WsArrival> arrivals;
  std::vector<Handed> handed;

  // ---- the service thread only ----
  std::vector<Handed> outgoing;
  // Rises by one with each hand_over() that has something to pass on. State packets sent between
  // two hand-overs share a number and so do not replace each other.
  std::uint64_t generation = 1;

  // Atomic because both threads change them and counters() reads them without the mutex.
  struct {
    std::atomic<std::size_t> connections{0}, queued_bytes{0};
    std::atomic<std::uint64_t> messages_in{0}, bytes_in{0}, messages_out{0}, bytes_out{0}, refused{0},
        handshake_timeouts{0}, bad_frames{0}, state_replaced{0};
  } counts;

  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);
  static void on_sweep(lws_sorted_usec_list_t* sul);

  // A count that no arrival carries: the service thread is woken to publish it.
  void count(std::atomic<std::uint64_t>& counter) {
    ++counter;
    wake();
  }
  // Wakes the service thread only when the list was empty. That is enough because take_arrivals()
  // always empties it whole, so the next arrival wakes again. The wake comes after the lock is
  // released, so the woken thread does not run into it.
  void arrive(WsArrival arrival) {
    bool was_empty = false;
    {
      std::lock_guard lock(mutex);
      was_empty = arrivals.empty();
      arrivals.push_back(std::move(arrival));
    }
    if (was_empty) wake();
  }
  bool admit(const lws_filter_network_conn_args& args);
  void accepted(lws* wsi);
  void read_forwarded(Link& link);
  void established(Link& link);
  int receive(Link& link, const void* in, std::size_t len);
  int refuse(Link& link, lws_close_status code, std::string_view why);
  int writeable(Link& link);
  void take_handed();
  void forget(Link* link);
  // Undoes what send() added for one frame. Call it exactly once per frame, before the frame
  // leaves the queue; a second call would take the counts too low.
  void unqueue(WsConnection* connection, const Frame& frame) {
    counts.queued_bytes -= frame.size();
    if (connection != nullptr) {
      connection->queued_bytes -= frame.size();
      --connection->queued_packets;
    }
  }
};

// Decides on a TCP connection before any Link exists for it. A trusted proxy carries many players
// on one address, so it skips the per-address caps but still counts toward the total.
bool WsListener::Impl::admit(const lws_filter_network_conn_args& args) {
  const bool proxied = std::any_of(options.trusted_proxies.begin(), options.trusted_proxies.end(),
                                   [&](const auto& p) { return same_address(p, args.cli_addr); });
  const AddressLoad* load = nullptr;
  // find() and not [], so that a refused address leaves no entry behind.
  if (auto it = addresses.find(address_key(args.cli_addr)); it != addresses.end()) load = &it->second;
  const bool over_address = !proxied && load != nullptr &&
                            (load->links >= options.max_connections_per_address ||
                             load->pending >= options.max_pending_per_address);
  // Counts are those before this connection: with a cap of 8 and 8 links open, the ninth is
  // refused.
  if (links < options.max_connections && !over_address) return true;
  count(counts.refused);
  return false;
}

// Creates the Link and ties it to the socket. From here until forget() it is counted in `links`
// and in its address's load, and both must be undone together.
void WsListener::Impl::accepted(lws* wsi) {
  auto* link = new Link;
  link->wsi = wsi;
  socklen_t size = sizeof link->peer;
  if (getpeername(lws_get_socket_fd(wsi), reinterpret_cast<sockaddr*>(&link->peer), &size) != 0) link->peer = {};
  link->key = address_key(link->peer);
  link->proxied = std::any_of(options.trusted_proxies.begin(), options.trusted_proxies.end(),
                              [&](const auto& p) { return same_address(p, link->peer); });
  link->accepted = Clock::now();
  const int fd = lws_get_socket_fd(wsi);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &socket_send_buffer, sizeof socket_send_buffer);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a state packet goes out at once
  // Added at the end to keep the list oldest first; the iterator lets established() or forget()
  // remove it without a search.
  link->pending_at = pending.insert(pending.end(), link);
  ++links;
  AddressLoad& load = addresses[link->key];
  ++load.links;
  ++load.pending;
  lws_set_opaque_user_data(wsi, link);
}

// Must run before the upgrade is accepted, while the request's headers can be read. Only a trusted
// proxy's header counts; from anyone else it is ignored, as a client can write what it likes
// there.
void WsListener::Impl::read_forwarded(Link& link) {
  if (!link.proxied) return;
  const int length = lws_hdr_total_length(link.wsi, WSI_TOKEN_X_FORWARDED_FOR);
  if (length <= 0) return;
  // One byte more than the text, for the terminating zero that lws_hdr_copy writes.
  std::string header(static_cast<std::size_t>(length) + 1, '\0');  // bounded by the request's header limit
  const int n = lws_hdr_copy(link.wsi, header.data(), length + 1, WSI_TOKEN_X_FORWARDED_FOR);
  if (n <= 0) return;
  // The proxy appends the address it saw last; entries before it are the client's own claims.
  std::string_view entries(header.data(), static_cast<std::size_t>(n));
  // From "a, b, c" the part after the last comma is " c"; parse_address() trims the space. Without
  // a comma the whole header is the entry.
  const auto comma = entries.rfind(',');
  link.forwarded = parse_address(comma == std::string_view::npos ? entries : entries.substr(comma + 1));
}

// Turns a pending connection into a player. The address still counts the link, only no longer as
// pending.
void WsListener::Impl::established(Link& link) {
  pending.erase(link.pending_at);
  --addresses[link.key].pending;
  // The service is told the player's address, while link.key stays that of the TCP peer: forget()
  // must take the load off the same entry accepted() put it on.
  const sockaddr_storage& player = link.forwarded ? *link.forwarded : link.peer;
  link.shared = std::make_shared<WsConnection>();
  // Ids are not reused, so a late frame for a closed connection cannot reach a newer one.
  link.shared->id = next_id++;
  link.shared->address = address_key(player);
  link.shared->address_text = address_text(player);
  upgraded.emplace(link.shared->id, &link);
  ++counts.connections;
  // Queued before any packet of this connection, as both come from this thread; the service
  // therefore hears of a connection before its data.
  arrive({WsArrival::Kind::opened, link.shared, 0, {}});
}

// Sets the close code and reason and returns -1, which the callback passes on to make the library
// close the connection. The service learns of it later, when forget() reports it closed.
int WsListener::Impl::refuse(Link& link, lws_close_status code, std::string_view why) {
  ++counts.bad_frames;
  log_info(str("websocket closed for ", why, ": ", link.shared ? link.shared->address_text : address_text(link.peer)));
  std::string reason(why);
  lws_close_reason(link.wsi, code, reinterpret_cast<unsigned char*>(reason.data()), reason.size());
  return -1;
}

// Collects one message from its fragments and passes it on when the last has come. Returns 0 to go
// on, -1 to close.
int WsListener::Impl::receive(Link& link, const void* in, std::size_t len) {
  if (!link.shared) return -1;
  if (lws_is_first_fragment(link.wsi)) {
    link.message.clear();
    if (!lws_frame_is_binary(link.wsi)) return refuse(link, LWS_CLOSE_STATUS_PROTOCOL_ERR, "a text message");
  }
  // Checked before the bytes are added, so the buffer never grows past largest_message however
  // many fragments come.
  if (link.message.size() + len > largest_message)
    return refuse(link, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, "an oversized message");
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  link.message.insert(link.message.end(), bytes, bytes + len);
  if (!lws_is_final_fragment(link.wsi)) return 0;

  // An empty message has no header byte, and front() below needs one.
  if (link.message.empty()) return refuse(link, LWS_CLOSE_STATUS_PROTOCOL_ERR, "an empty message");
  const std::uint8_t header = link.message.front();
  const std::uint8_t channel = header & header_channel;
  // For example 0x81 splits into channel 1 with the reliable bit set, while 0x11 has a reserved
  // bit set and is refused. The reliable bit of an incoming message is not looked at.
  if ((header & header_reserved) != 0 || channel >= net::channel_count)
    return refuse(link, LWS_CLOSE_STATUS_PROTOCOL_ERR, "a bad header");
  WsConnection& connection = *link.shared;
  // waiting_bytes is what this connection has sent and the service has not yet taken. The cap
  // bounds the memory one sender can fill while the service is behind.
  if (connection.waiting_bytes + link.message.size() > options.max_waiting_bytes)
    return refuse(link, LWS_CLOSE_STATUS_POLICY_VIOLATION, "flooding");
  ++counts.messages_in;
  counts.bytes_in += link.message.size();
  // Added before arrive(), or the service could subtract it first. Less the header byte, to match
  // what take_arrivals() subtracts: a 101-byte message adds 100 and later takes off 100.
  connection.waiting_bytes += link.message.size() - 1;
  arrive({WsArrival::Kind::packet, link.shared, channel, {link.message.begin() + 1, link.message.end()}});
  link.message.clear();
  return 0;
}

// Writes at most one message per call, as the library expects, and asks to be called again while
// more wait.
int WsListener::Impl::writeable(Link& link) {
  if (!link.queue.empty()) {
    Frame& frame = link.queue.front();
    const std::size_t size = frame.size();
    // The library keeps what the socket did not take and writes it before the next writeable call.
    if (lws_write(link.wsi, frame.bytes.data() + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size)) return -1;
    ++counts.messages_out;
    counts.bytes_out += size;
    // Before pop_front(), since `frame` refers to the queue's first element.
    unqueue(link.shared.get(), frame);
    link.queue.pop_front();
  }
  if (!link.queue.empty()) {
    lws_callback_on_writable(link.wsi);
    return 0;
  }
  // Reached only with an empty queue, so everything queued, a goodbye included, is written before
  // the close.
  if (link.close_after_sending) {
    lws_close_reason(link.wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  }
  return 0;
}

// Runs on the listener's thread after a wake-up. The swap keeps the lock short, so the service
// thread hardly waits for the work below.
void WsListener::Impl::take_handed() {
  std::vector<Handed> batch;
  {
    std::lock_guard lock(mutex);
    batch.swap(handed);
  }
  for (Handed& h : batch) {
    auto it = upgraded.find(h.connection);
    if (it == upgraded.end()) {  // closed meanwhile
      // forget() could not see this frame, so its bytes are still in the total and come off here.
      if (h.what == Handed::What::frame) counts.queued_bytes -= h.frame.size();
      continue;
    }
    Link& link = *it->second;
    switch (h.what) {
      case Handed::What::frame:
        if (!h.frame.reliable) {
          // A state packet still waiting behind a blocked socket is stale once a newer one comes.
          std::erase_if(link.queue, [&](const Frame& f) {
            // With two state packets of generation 5 waiting, the first of generation 6 drops
            // both; a second of generation 6 leaves the first alone, as they belong together.
            // Reliable frames stay, in order.
            if (f.reliable || f.generation >= h.frame.generation) return false;
            // Counted inside the predicate, while the frame still holds its bytes; it is moved
            // over or erased afterwards.
            unqueue(link.shared.get(), f);
            ++counts.state_replaced;
            return true;
          });
        }
        link.queue.push_back(std::move(h.frame));
        lws_callback_on_writable(link.wsi);
        break;
      case Handed::What::close_after_sending:
        link.close_after_sending = true;
        lws_callback_on_writable(link.wsi);
        break;
      case Handed::What::close_at_once:
        // The counts fall at once. The Link itself lives on until the library destroys the socket
        // and the callback calls forget().
        for (const Frame& f : link.queue) unqueue(link.shared.get(), f);
        link.queue.clear();
        // Its socket may never become writeable again: no close frame, just the socket.
        lws_set_timeout(link.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        break;
    }
  }
}

// The one place a Link is deleted. Undoes accepted() and, for a player, established(); frames
// never sent come off the counts.
void WsListener::Impl::forget(Link* link) {
  AddressLoad& load = addresses[link->key];
  --load.links;
  if (link->shared) {
    for (const Frame& f : link->queue) unqueue(link->shared.get(), f);
    upgraded.erase(link->shared->id);
    --counts.connections;
    // The arrival shares ownership of the WsConnection, so the service can still use it after the
    // Link is gone.
    arrive({WsArrival::Kind::closed, link->shared, 0, {}});
  } else {
    pending.erase(link->pending_at);
    --load.pending;
  }
  // `load` refers into the map and must not be used after this erase.
  if (load.links == 0) addresses.erase(link->key);
  --links;
  delete link;
}

void WsListener::Impl::on_sweep(lws_sorted_usec_list_t* sul) {
  Impl& m = *reinterpret_cast<Sweep*>(sul)->owner;
  // Busy from nine tenths of the cap, in whole numbers: with a cap of 1000, from 900 links on.
  // Handshakes then get the shorter of the two timeouts, to free places sooner.
  const bool busy = m.links * 10 >= m.options.max_connections * 9;
  const double timeout_s = busy ? std::min(m.options.busy_handshake_timeout_s, m.options.handshake_timeout_s)
                                : m.options.handshake_timeout_s;
  const auto window = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  const auto now = Clock::now();
  for (Link* link : m.pending) {
    // Closing is asynchronous, so an expired link may still be in the list at the next sweep.
    if (link->expired || now - link->accepted <= window) continue;
    link->expired = true;
    m.count(m.counts.handshake_timeouts);
    lws_set_timeout(link->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
  }
  // The timer fires once, so each sweep must set the next.
  lws_sul_schedule(m.context, 0, sul, on_sweep, sweep_period_us);
}

// The library's single entry point for all events. `link` is null until accepted() has attached
// one, so each case that needs it checks first. A nonzero return refuses or closes the connection.
int WsListener::Impl::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  lws_context* context = lws_get_context(wsi);
  if (context == nullptr) return 0;
  auto* m = static_cast<Impl*>(lws_context_user(context));
  auto* link = static_cast<Link*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION:
      return m->admit(*static_cast<const lws_filter_network_conn_args*>(user)) ? 0 : 1;
    case LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED: m->accepted(wsi); return 0;
    case LWS_CALLBACK_HTTP:
      // A plain request on the WebSocket port.
      lws_return_http_status(wsi, 426, "This port speaks WebSocket only (subprotocol boxbots).");
      return -1;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      // A handshake that finishes after the sweep gave up on it is refused, as it has already been
      // counted as timed out.
      if (link == nullptr || link->expired) return 1;
      m->read_forwarded(*link);
      return 0;
    case LWS_CALLBACK_ESTABLISHED:
      if (link == nullptr) return -1;
      m->established(*link);
      return 0;
    case LWS_CALLBACK_RECEIVE: return link != nullptr ? m->receive(*link, in, len) : -1;
    case LWS_CALLBACK_SERVER_WRITEABLE: return link != nullptr ? m->writeable(*link) : 0;
    // Follows lws_cancel_service(), called by hand_over() when there is work and by stop() to end
    // the loop.
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
      if (m->stopping && m->loop != nullptr)
        ev_break(m->loop, EVBREAK_ALL);
      else
        m->take_handed();
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      if (link != nullptr) {
        // Detached before the delete, so that a later callback for this socket finds no Link.
        lws_set_opaque_user_data(wsi, nullptr);
        m->forget(link);
      }
      return 0;
    default: return 0;
  }
}

WsListener::WsListener(WsOptions options, std::function<void()> wake) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->wake = std::move(wake);
}

WsListener::~WsListener() { stop(); }

// Does nothing and returns true when already running. On failure it destroys what it created, so
// it can be called again.
bool WsListener::start(std::string* why) {
  Impl& m = *impl_;
  if (m.thread.joinable()) return true;
  static std::once_flag logging;
  // The library's log setting is for the whole process, hence once however many listeners there
  // are.
  std::call_once(logging, [] { lws_set_log_level(LLL_ERR, log_from_library); });

  m.protocols[0] = {subprotocol, Impl::callback, 0, 16 * 1024, 0, nullptr, 0};
  // The empty entry ends the list for the library.
  m.protocols[1] = {nullptr, nullptr, 0, 0, 0, nullptr, 0};
  // Quiet connections are pinged; a peer that stays silent is gone (a phone out of coverage).
  m.keepalive.secs_since_valid_ping = 5;
  m.keepalive.secs_since_valid_hangup = 15;

  const bool every_interface = m.options.bind.empty() || m.options.bind == "0.0.0.0";
  const bool use_tls = !m.options.cert_file.empty();
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  // The system's CA store is for client connections, which this makes none of.
  info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS | LWS_SERVER_OPTION_DISABLE_OS_CA_CERTS |
                 (use_tls ? LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT : 0);
  info.port = m.options.port;
  info.iface = every_interface ? nullptr : m.options.bind.c_str();
  info.protocols = m.protocols;
  info.gid = -1;
  info.uid = -1;
  info.user = &m;
  info.alpn = "http/1.1";  // no HTTP/2: one TCP connection is one player
  info.max_http_header_data = 8192;
  info.retry_and_idle_policy = &m.keepalive;
  if (use_tls) {
    info.ssl_cert_filepath = m.options.cert_file.c_str();
    info.ssl_private_key_filepath = m.options.key_file.c_str();
  }
  // An IPv4 address binds IPv4 only; every interface is IPv6 with IPv4 mapped in, where the host
  // has IPv6.
  if (!every_interface || !ipv6_available()) info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
  m.loop = ev_loop_new(EVFLAG_AUTO);
  void* foreign_loops[1] = {m.loop};
  // First try with libev. If no context comes of it, the loop is destroyed and the same settings
  // are tried again without it.
  if (m.loop != nullptr) {
    info.options |= LWS_SERVER_OPTION_LIBEV;
    info.foreign_loops = foreign_loops;
    m.context = lws_create_context(&info);
  }
  if (m.context == nullptr) {
    if (m.loop != nullptr) {
      ev_loop_destroy(m.loop);
      m.loop = nullptr;
      log_warn(
          "websocket: libev event loop unavailable (package libwebsockets-evlib-ev); polling every socket instead");
    }
    info.options &= ~LWS_SERVER_OPTION_LIBEV;
    info.foreign_loops = nullptr;
    m.context = lws_create_context(&info);
  }
  if (m.context == nullptr) {
    if (why) *why = "the WebSocket library could not start";
    return false;
  }
  // With explicit vhosts the context alone listens on nothing. The port is bound and the
  // certificate loaded here, so those failures show up here.
  m.vhost = lws_create_vhost(m.context, &info);
  if (m.vhost == nullptr) {
    // The context goes before the loop, since it may still have watchers on it.
    lws_context_destroy(m.context);
    m.context = nullptr;
    if (m.loop != nullptr) ev_loop_destroy(m.loop);
    m.loop = nullptr;
    if (why)
      *why = use_tls ? str("cannot serve wss:// on ", every_interface ? "0.0.0.0" : m.options.bind, ":", m.options.port,
                           " (port in use, or the certificate or key cannot be read)")
                     : str("cannot listen for WebSocket on ", every_interface ? "0.0.0.0" : m.options.bind, ":",
                           m.options.port);
    return false;
  }
  // Read back from the library, because a configured port of 0 means any free port.
  m.port = static_cast<std::uint16_t>(lws_get_vhost_listen_port(m.vhost));
  m.stopping = false;
  m.sweep.owner = &m;
  m.thread = std::thread([&m] {
    // Set from the new thread, so that only the thread running the loop touches its timers.
    lws_sul_schedule(m.context, 0, &m.sweep.sul, Impl::on_sweep, sweep_period_us);
    if (m.loop != nullptr) {
      ev_run(m.loop, 0);  // until stop() breaks it
      return;
    }
    while (!m.stopping)
      if (lws_service(m.context, 0) < 0) break;
  });
  log_info(str("WebSocket players on ", use_tls ? "wss://" : "ws://", every_interface ? "0.0.0.0" : m.options.bind, ":",
               unsigned(m.port)));
  return true;
}

// The order matters: set the flag, wake the loop so it sees the flag, join, and only then destroy
// the context and its loop. Frames still queued are not waited for, so goodbyes need time before
// this call.
void WsListener::stop() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  m.stopping = true;
  lws_cancel_service(m.context);
  m.thread.join();
  lws_sul_cancel(&m.sweep.sul);
  // Connections still open are destroyed from here, on the calling thread. Their callbacks use the
  // listener's own fields, which is possible only because that thread has been joined.
  lws_context_destroy(m.context);
  m.context = nullptr;
  m.vhost = nullptr;
  if (m.loop != nullptr) ev_loop_destroy(m.loop);
  m.loop = nullptr;
}

std::uint16_t WsListener::port() const { return impl_->port; }
bool WsListener::tls() const { return !impl_->options.cert_file.empty(); }

// Appends to `out` and keeps what it holds. When `out` is empty the two lists are swapped, which
// copies nothing and gives its old capacity back for the next arrivals.
void WsListener::take_arrivals(std::vector<WsArrival>& out) {
  const std::size_t first = out.size();
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->arrivals.empty()) return;
    if (out.empty()) {
      out.swap(impl_->arrivals);
    } else {
      std::move(impl_->arrivals.begin(), impl_->arrivals.end(), std::back_inserter(out));
      impl_->arrivals.clear();
    }
  }
  // Starts at `first`, so entries left from an earlier call are not subtracted a second time.
  for (std::size_t i = first; i < out.size(); ++i)
    if (out[i].kind == WsArrival::Kind::packet) out[i].connection->waiting_bytes -= out[i].bytes.size();
}

// Only stores the message; nothing moves until hand_over(). The counts rise at once, so the
// backlog already includes what this pass has queued.
void WsListener::send(WsConnection& connection, std::uint8_t channel, bool reliable,
                      std::span<const std::uint8_t> packet) {
  Impl& m = *impl_;
  Handed h;
  h.connection = connection.id;
  h.frame.reliable = reliable;
  h.frame.generation = m.generation;
  h.frame.bytes.resize(LWS_PRE + 1 + packet.size());
  // Channel 2 sent reliably gives 0x82, unreliably 0x02. The mask keeps the channel out of the
  // reserved bits.
  h.frame.bytes[LWS_PRE] = static_cast<unsigned char>((channel & header_channel) | (reliable ? header_reliable : 0));
  std::copy(packet.begin(), packet.end(), h.frame.bytes.begin() + LWS_PRE + 1);
  connection.queued_bytes += h.frame.size();
  ++connection.queued_packets;
  m.counts.queued_bytes += h.frame.size();
  m.outgoing.push_back(std::move(h));
}

// Goes into the same list as the frames, so those sent before it reach the listener first.
void WsListener::close(WsConnection& connection, WsClose how) {
  Handed h;
  h.what = how == WsClose::at_once ? Handed::What::close_at_once : Handed::What::close_after_sending;
  h.connection = connection.id;
  impl_->outgoing.push_back(std::move(h));
}

// Passes on all that was sent since the last call with one lock and one wake-up, so call it once
// after a batch of sends. Without a running listener the work stays in `outgoing`.
void WsListener::hand_over() {
  Impl& m = *impl_;
  if (m.outgoing.empty() || m.context == nullptr) return;
  // The frames going out now carry the old number; those sent from here on count as newer and may
  // replace their state packets.
  ++m.generation;
  {
    std::lock_guard lock(m.mutex);
    if (m.handed.empty()) {
      m.handed.swap(m.outgoing);
    } else {
      // The listener has not taken the last batch yet. Appending keeps each connection's messages
      // in order.
      std::move(m.outgoing.begin(), m.outgoing.end(), std::back_inserter(m.handed));
      m.outgoing.clear();
    }
  }
  lws_cancel_service(m.context);
}

// Each counter is read by itself while the listener goes on, so the figures may be a moment apart
// from each other.
WsCounters WsListener::counters() const {
  const auto& c = impl_->counts;
  WsCounters out;
  out.connections = c.connections;
  out.messages_in = c.messages_in;
  out.bytes_in = c.bytes_in;
  out.messages_out = c.messages_out;
  out.bytes_out = c.bytes_out;
  out.refused_connections = c.refused;
  out.handshake_timeouts = c.handshake_timeouts;
  out.bad_frames = c.bad_frames;
  out.state_replaced = c.state_replaced;
  out.queued_bytes = c.queued_bytes;
  return out;
}

}  // namespace bb::service
