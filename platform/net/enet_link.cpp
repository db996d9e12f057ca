#include "platform/net/enet_link.hpp"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/net/network_client.hpp"
#include "platform/net/protocol/limits.hpp"

namespace bb::net_detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The seconds must count from the steady clock's own epoch, or batches would leave at the wrong
// time.
SteadyClock::time_point at_seconds(double seconds) {
  return SteadyClock::time_point(
      std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)));
}

std::optional<std::string> system_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<std::string> address;
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (found->ai_family == AF_INET && inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
  freeaddrinfo(found);
  return address;
}

// Lookups given up on that may still be running, beyond which a new one is refused.
constexpr std::size_t max_unanswered_lookups = 4;

// The connected peer's time-outs, lengthened by `away_ms`.
void set_session_timeouts(ENetPeer* peer, enet_uint32 away_ms) {
  enet_peer_timeout(peer, 0, net::client_session_timeout_min_ms + away_ms,
                    net::client_session_timeout_max_ms + away_ms);
}

}  // namespace

struct EnetLink::Impl {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool initialised = false;

  // Everything below, and every use of host and peer once the sender thread runs, is under `lock`.
  std::mutex lock;
  std::condition_variable wake;
  struct Batch {
    SteadyClock::time_point when;
    std::vector<Outgoing> packets;
  };
  std::deque<Batch> batches;
  bool stopping = false;
  std::thread sender;
  bool session = false;               // the connection is up: the session's time-outs apply
  SteadyClock::time_point last_poll;  // when the game's thread last read the link
  // When the service was last heard (anything it sent), and when the link last pinged it.
  SteadyClock::time_point last_heard, last_ping;

  // A host name being looked up for the attempt under way, and lookups given up on.
  using Answer = std::future<std::optional<std::string>>;
  struct Lookup {
    Answer answer;
    std::string host;
    enet_uint16 port = 0;
    std::uint32_t timeout_ms = 0;
    SteadyClock::time_point deadline;
  };
  std::optional<Lookup> lookup;
  std::vector<Answer> given_up;  // lookups left running past their attempt
  Resolver resolver = system_lookup;

  void give_up_lookup() {
    if (lookup) given_up.push_back(std::move(lookup->answer));
    lookup.reset();
    std::erase_if(given_up,
                  [](const Answer& a) { return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  }

  // The lookup runs on a detached thread: a name server that never answers holds only that thread,
  // which ends when the system's resolver gives up; its answer then goes nowhere.
  bool start_lookup(std::string host, unsigned port, std::uint32_t timeout_ms, std::string& error) {
    give_up_lookup();  // forgets the lookups given up on that have answered since
    if (given_up.size() >= max_unanswered_lookups) {
      error = "earlier host name lookups are still unanswered";
      return false;
    }
    std::promise<std::optional<std::string>> promise;
    lookup = Lookup{promise.get_future(), host, static_cast<enet_uint16>(port), timeout_ms,
                    SteadyClock::now() + std::chrono::milliseconds(timeout_ms)};
    try {
      std::thread([promise = std::move(promise), resolve = resolver, host = std::move(host)]() mutable {
        std::optional<std::string> address;
        try {
          address = resolve(host);
        } catch (...) {
          address.reset();
        }
        promise.set_value(std::move(address));
      }).detach();
    } catch (const std::system_error&) {
      lookup.reset();
      error = "cannot start a host name lookup";
      return false;
    }
    return true;
  }

  // The address ("a.b.c.d:port") the lookup under way found, once it has; or nothing, with `out`
  // told when it found none or gave none in time.
  std::optional<std::string> finished_lookup(std::vector<Incoming>& out, std::uint32_t& timeout_ms) {
    std::lock_guard held(lock);
    if (!lookup) return std::nullopt;
    if (lookup->answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (SteadyClock::now() < lookup->deadline) return std::nullopt;
      out.push_back(
          {Incoming::Kind::failed,
           0,
           {},
           "the lookup of " + lookup->host + " gave no answer within " + std::to_string(lookup->timeout_ms) + " ms",
           true});
      give_up_lookup();
      return std::nullopt;
    }
    Lookup done = std::move(*lookup);
    lookup.reset();
    const std::optional<std::string> address = done.answer.get();
    ENetAddress numeric{};
    if (!address || enet_address_set_host_ip(&numeric, address->c_str()) != 0) {
      out.push_back({Incoming::Kind::failed, 0, {}, "host " + done.host + " does not resolve"});
      return std::nullopt;
    }
    timeout_ms = done.timeout_ms;
    return *address + ":" + std::to_string(done.port);
  }

  void destroy_host() {
    batches.clear();
    session = false;
    if (host) enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
  }

  void queue(std::uint8_t channel, bool reliable, std::span<const std::uint8_t> bytes) {
    if (!peer || bytes.empty()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once enet_peer_send succeeds; after a failure it is still ours to free.
    if (packet && enet_peer_send(peer, channel, packet) != 0) enet_packet_destroy(packet);
  }

  // Hands the batches to ENet, first to last, and sends them. What they held then leaves in as
  // few datagrams as ENet can pack it into.
  void send_batches(std::size_t count) {
    if (count == 0) return;
    for (std::size_t i = 0; i < count; ++i)
      for (const Outgoing& o : batches[i].packets) queue(o.channel, o.reliable, o.bytes);
    batches.erase(batches.begin(), batches.begin() + static_cast<std::ptrdiff_t>(count));
    if (host) enet_host_flush(host);
  }

  // The lock is held except while waiting. After every wake the loop starts over, which covers
  // spurious wakes, new batches and batches that were sent or cleared meanwhile.
  void run_sender() {
    std::unique_lock held(lock);
    while (!stopping) {
      if (batches.empty()) {
        wake.wait(held);
        continue;
      }
      // Copied, because the front batch may disappear while the wait has the lock released.
      const auto when = batches.front().when;
      if (SteadyClock::now() < when) {
        wake.wait_until(held, when);
        continue;
      }
      // Takes the front batch and those behind it that are due too: with times 1.00, 1.02 and 1.05
      // at 1.03, two go out together and the third stays.
      std::size_t due = 1;
      while (due < batches.size() && batches[due].when <= SteadyClock::now()) ++due;
      send_batches(due);
    }
  }
};

EnetLink::EnetLink() : impl_(std::make_unique<Impl>()) { impl_->initialised = enet_initialize() == 0; }

EnetLink::~EnetLink() {
  disconnect_now();
  {
    std::lock_guard held(impl_->lock);
    impl_->stopping = true;
    impl_->destroy_host();
  }
  impl_->wake.notify_all();
  // Joined with the lock released, because the sender needs it to wake up and see stopping. ENet
  // is shut down only after the thread has ended.
  if (impl_->sender.joinable()) impl_->sender.join();
  if (impl_->initialised) enet_deinitialize();
}

void EnetLink::set_resolver(Resolver resolver) {
  std::lock_guard held(impl_->lock);
  impl_->resolver = resolver ? std::move(resolver) : Resolver(system_lookup);
}

bool EnetLink::connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) {
  disconnect_now();
  std::lock_guard held(impl_->lock);
  impl_->destroy_host();
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "expected host:port";
    return false;
  }
  const std::string host_name(address.substr(0, colon));
  const std::string_view port_text = address.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 || port > 65535) {
    error = "bad port";
    return false;
  }
  if (host_name.size() > max_host_name_length) {
    error = "host name longer than " + std::to_string(max_host_name_length) + " characters";
    return false;
  }
  ENetAddress target{};
  // A name is looked up off this thread; poll() connects to the address found.
  if (enet_address_set_host_ip(&target, host_name.c_str()) != 0)
    return impl_->start_lookup(host_name, port, timeout_ms, error);
  target.port = static_cast<enet_uint16>(port);

  impl_->host = enet_host_create(nullptr, 1, net::channel_count, 0, 0);
  if (!impl_->host) {
    error = "cannot create a host";
    return false;
  }
  // Both ends check every datagram and bound what one peer may make the other hold.
  impl_->host->checksum = enet_crc32;
  impl_->host->maximumPacketSize = net::max_transport_packet;
  impl_->host->maximumWaitingData = net::max_waiting_data;
  impl_->peer = enet_host_connect(impl_->host, &target, net::channel_count, 0);
  if (!impl_->peer) {
    impl_->destroy_host();
    error = "cannot start connecting";
    return false;
  }
  enet_peer_timeout(impl_->peer, 0, timeout_ms, timeout_ms * 2);
  // ENet pings by itself only after its interval without an acknowledgement, which a client that
  // sends nothing reliable never gets, so its ping (and the service's acknowledgement, a datagram
  // of its own) would go every interval while the service's state streams in. The link pings
  // instead when the service has said nothing for that long (see poll); ENet's own ping is left
  // for a silence of the session's whole time-out.
  enet_peer_ping_interval(impl_->peer, net::client_enet_ping_interval_ms);
  return true;
}

bool EnetLink::active() const {
  std::lock_guard held(impl_->lock);
  return impl_->peer != nullptr;
}

void EnetLink::send(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  std::lock_guard held(impl_->lock);
  // Waiting batches leave now even if not yet due, so this packet can't overtake them.
  impl_->send_batches(impl_->batches.size());
  impl_->queue(channel, channel == net::reliable_channel, bytes);
}

void EnetLink::send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  std::lock_guard held(impl_->lock);
  impl_->send_batches(impl_->batches.size());
  impl_->queue(channel, false, bytes);
}

void EnetLink::send_at(double when, std::vector<Outgoing> packets) {
  {
    std::lock_guard held(impl_->lock);
    // Without a peer the batch is dropped rather than kept for a later connection.
    if (!impl_->peer || packets.empty()) return;
    impl_->batches.push_back({at_seconds(when), std::move(packets)});
    if (!impl_->sender.joinable()) impl_->sender = std::thread([this] { impl_->run_sender(); });
  }
  impl_->wake.notify_all();
}

void EnetLink::poll(std::vector<Incoming>& out) {
  std::uint32_t timeout_ms = 0;
  if (const std::optional<std::string> found = impl_->finished_lookup(out, timeout_ms)) {
    std::string error;
    if (!connect(*found, timeout_ms, error)) out.push_back({Incoming::Kind::failed, 0, {}, error});
  }
  std::lock_guard held(impl_->lock);
  if (!impl_->host) return;
  // ENet checks its time-outs before it reads what has arrived. After a long frame or a scene
  // load the service's answers are waiting unread, so for this poll the time this thread was away
  // is added to the time-outs: the link ends for the service's silence, never for the game's.
  const SteadyClock::time_point now = SteadyClock::now();
  const auto away = std::chrono::duration_cast<std::chrono::milliseconds>(now - impl_->last_poll).count();
  impl_->last_poll = now;
  if (impl_->session && impl_->peer)
    set_session_timeouts(impl_->peer, static_cast<enet_uint32>(std::clamp<long long>(away, 0, 60000)));
  ENetEvent event;
  while (impl_->host && enet_host_service(impl_->host, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        // Never throttle: a state update dropped on purpose would only be resent later, staler.
        // (Configured once connected: the command must not travel ahead of the handshake.)
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE,
                                     0);
        impl_->session = true;
        impl_->last_heard = now;
        out.push_back({Incoming::Kind::connected, 0, {}});
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        impl_->session = false;
        impl_->peer = nullptr;
        out.push_back({Incoming::Kind::disconnected, 0, {}});
        impl_->destroy_host();
        return;
      case ENET_EVENT_TYPE_RECEIVE:
        impl_->last_heard = SteadyClock::now();
        out.push_back({Incoming::Kind::data, event.channelID,
                       std::vector<std::uint8_t>(event.packet->data, event.packet->data + event.packet->dataLength)});
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_NONE: break;
    }
  }
  if (!impl_->session || !impl_->peer) return;
  set_session_timeouts(impl_->peer, 0);
  // A service silent for the ping interval is pinged (once an interval): its acknowledgement
  // shows it is there, and without one ENet's time-outs end the link.
  const auto interval = std::chrono::milliseconds(net::client_transport_ping_interval_ms);
  const SteadyClock::time_point after = SteadyClock::now();
  if (after - impl_->last_heard >= interval && after - impl_->last_ping >= interval) {
    enet_peer_ping(impl_->peer);
    impl_->last_ping = after;
    enet_host_flush(impl_->host);
  }
}

void EnetLink::flush() {
  std::lock_guard held(impl_->lock);
  if (impl_->host) enet_host_flush(impl_->host);
}

void EnetLink::disconnect() {
  std::lock_guard held(impl_->lock);
  if (!impl_->peer) return;
  // What was given to go later goes first: the goodbye must not overtake it.
  impl_->send_batches(impl_->batches.size());
  // The peer stays set until poll sees the disconnect event, so active() remains true meanwhile.
  enet_peer_disconnect(impl_->peer, 0);
}

void EnetLink::disconnect_now() {
  std::lock_guard held(impl_->lock);
  if (impl_->lookup) impl_->give_up_lookup();
  impl_->batches.clear();
  if (impl_->peer) {
    enet_peer_disconnect_now(impl_->peer, 0);
    impl_->peer = nullptr;
    impl_->session = false;
    enet_host_flush(impl_->host);
  }
}

}  // namespace bb::net_detail
