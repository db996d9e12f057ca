/*
 * Carries packets over a browser WebSocket whose events arrive as callbacks. The callbacks queue
 * packets in `arrived` or set flags; poll() hands the queue to the caller, releases a socket that
 * has ended and reports it. Outgoing packets pass through Impl::write(), which adds the header
 * byte and may hold a state packet while earlier bytes are unsent. Packets given to send_at() wait
 * in batches for a browser timer, and a direct send pushes the waiting ones out first so that it
 * does not overtake them. The connect timeout is checked in poll() too.
 */
#include "platform/net/websocket_link.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/websocket.h>

#include <chrono>
#include <deque>
#include <optional>

#include "platform/core/log.hpp"
#include "platform/net/protocol/limits.hpp"

namespace bb::net_detail {

namespace {

constexpr std::uint8_t reliable_bit = 0x80;
constexpr std::uint8_t channel_bits = 0x0f;
constexpr unsigned short normal_closure = 1000;

// JavaScript inside, which the C++ layout would break.
// clang-format off
EM_JS(int, bb_page_is_secure, (), { return location.protocol === "https:" ? 1 : 0; });
// clang-format on
bool page_is_secure() { return bb_page_is_secure() != 0; }

double steady_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::uint8_t websocket_header(std::uint8_t channel, bool reliable) {
  return static_cast<std::uint8_t>((channel & channel_bits) | (reliable ? reliable_bit : 0));
}

bool read_websocket_header(std::uint8_t header, std::uint8_t& channel, bool& reliable) {
  channel = header & channel_bits;
  reliable = (header & reliable_bit) != 0;
  // Bits 4 to 6 are reserved: 0x92 fails because 0x92 & 0x70 is 0x10. The outputs are set even
  // when the result is false.
  return (header & 0x70) == 0 && channel < net::channel_count;
}

struct WebSocketLink::Impl {
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  bool open = false;
  bool closing = false;   // our disconnect(): the close handshake is under way
  bool ended = false;     // closed, or failed: `disconnected` is waiting to be reported
  double give_up_at = 0;  // while not yet open
  std::vector<Incoming> arrived;
  std::vector<std::uint8_t> frame;
  // State packets held back while bytes wait unsent, newest only, by channel.
  std::optional<Outgoing> held_state;
  // Packets that share a send time, in seconds of steady_now(). Batches stay in the order given
  // and only the first is compared with the clock, so an earlier time queued later waits its turn.
  struct Batch {
    double when;
    std::vector<Outgoing> packets;
  };
  std::deque<Batch> batches;
  long timer = 0;  // the browser timer for the first batch, 0 when none

  void write(std::uint8_t channel, bool reliable, std::span<const std::uint8_t> bytes) {
    // Packets given before the link opens or after disconnect() are dropped, not queued. Empty
    // ones are dropped too, as on_message() rejects a lone header byte.
    if (!open || closing || bytes.empty()) return;
    if (!reliable && channel == net::state_channel && waiting_bytes() > 0) {
      held_state = Outgoing{channel, false, {bytes.begin(), bytes.end()}};
      return;
    }
    frame.assign(1, websocket_header(channel, reliable));
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    emscripten_websocket_send_binary(socket, frame.data(), static_cast<std::uint32_t>(frame.size()));
  }

  unsigned long long waiting_bytes() const {
    unsigned long long amount = 0;
    if (socket > 0) emscripten_websocket_get_buffered_amount(socket, &amount);
    return amount;
  }

  void send_held_state() {
    if (!held_state || waiting_bytes() > 0) return;
    Outgoing packet = std::move(*held_state);
    held_state.reset();
    write(packet.channel, false, packet.bytes);
  }

  void send_due(bool everything) {
    const double now = steady_now();
    while (!batches.empty() && (everything || batches.front().when <= now)) {
      for (const Outgoing& p : batches.front().packets) write(p.channel, p.reliable, p.bytes);
      batches.pop_front();
    }
    arm_timer();
  }

  void arm_timer() {
    if (timer != 0) {
      emscripten_clear_timeout(timer);
      timer = 0;
    }
    if (batches.empty()) return;
    // A batch due at 12.50 s, seen at 12.48 s, gives about 20 ms; a time already past gives 0, not
    // a negative delay.
    const double delay_ms = std::max(0.0, (batches.front().when - steady_now()) * 1000.0);
    timer = emscripten_set_timeout(
        [](void* self) {
          auto* impl = static_cast<Impl*>(self);
          // The timer has fired, so its handle is forgotten before send_due() arms the next. If it
          // fired early, the batch is not yet due and a new timer is set.
          impl->timer = 0;
          impl->send_due(false);
        },
        delay_ms, this);
  }

  // Releases the socket and drops whatever still waits to go out. `ended` and `arrived` are left
  // alone; connect() and disconnect_now() reset them after this call.
  void end() {
    if (timer != 0) emscripten_clear_timeout(timer);
    timer = 0;
    batches.clear();
    held_state.reset();
    if (socket > 0) {
      // Callbacks come off before the close, so that no late event reaches an Impl that is being
      // destroyed or already serves another connection.
      emscripten_websocket_set_onopen_callback(socket, nullptr, nullptr);
      emscripten_websocket_set_onmessage_callback(socket, nullptr, nullptr);
      emscripten_websocket_set_onclose_callback(socket, nullptr, nullptr);
      emscripten_websocket_set_onerror_callback(socket, nullptr, nullptr);
      emscripten_websocket_close(socket, normal_closure, "");
      emscripten_websocket_delete(socket);
    }
    socket = 0;
    open = false;
    closing = false;
  }

  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->open = true;
    impl->arrived.push_back({Incoming::Kind::connected, 0, {}});
    return EM_TRUE;
  }

  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* self) {
    auto* impl = static_cast<Impl*>(self);
    std::uint8_t channel = 0;
    bool reliable = false;
    // The service sends binary messages with a valid header only; anything else ends the link,
    // as the service would end it for the same from a client.
    if (e->isText || e->numBytes < 2 || e->numBytes > net::max_transport_packet + 1 ||
        !read_websocket_header(e->data[0], channel, reliable)) {
      log_warn("network: the service sent a message that is not a packet; closing");
      emscripten_websocket_close(impl->socket, 1002, "not a packet");
      impl->fail();
      return EM_TRUE;
    }
    impl->arrived.push_back(
        {Incoming::Kind::data, channel, std::vector<std::uint8_t>(e->data + 1, e->data + e->numBytes)});
    return EM_TRUE;
  }

  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent*, void* self) {
    static_cast<Impl*>(self)->fail();
    return EM_TRUE;
  }

  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* self) {
    static_cast<Impl*>(self)->fail();
    return EM_TRUE;
  }

  // Marks the link as over without touching the socket or the queue; the next poll() still
  // delivers what had arrived, then calls end(). An error followed by a close gives one
  // `disconnected`.
  void fail() {
    if (ended) return;
    ended = true;
    open = false;
  }
};

WebSocketLink::WebSocketLink() : impl_(std::make_unique<Impl>()) {}

// The timer and the callbacks hold a raw pointer to the Impl, so end() must cancel them before it
// is freed.
WebSocketLink::~WebSocketLink() { impl_->end(); }

bool WebSocketLink::connect(std::string_view address, std::uint32_t timeout_ms, std::string& error) {
  // A link still up is dropped without a `disconnected`, and its leftovers must not be reported
  // for the new one.
  impl_->end();
  impl_->ended = false;
  impl_->arrived.clear();
  if (!emscripten_websocket_is_supported()) {
    error = "this browser has no WebSocket";
    return false;
  }
  // "host:port" (the desktop's form of a region's address) is the server's WebSocket port there:
  // over TLS when the page itself came over TLS, as browsers require.
  std::string url(address);
  if (url.find("://") == std::string::npos) url = (page_is_secure() ? "wss://" : "ws://") + url;
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = "boxbots";
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) {
    error = "the browser refused the address";
    return false;
  }
  impl_->socket = socket;
  // With timeout_ms 5000 at 100.0 s, the attempt is given up by the first poll() after 105.0 s.
  impl_->give_up_at = steady_now() + timeout_ms / 1000.0;
  emscripten_websocket_set_onopen_callback(socket, impl_.get(), Impl::on_open);
  emscripten_websocket_set_onmessage_callback(socket, impl_.get(), Impl::on_message);
  emscripten_websocket_set_onclose_callback(socket, impl_.get(), Impl::on_close);
  emscripten_websocket_set_onerror_callback(socket, impl_.get(), Impl::on_error);
  return true;
}

bool WebSocketLink::active() const { return impl_->socket > 0 && !impl_->ended; }

void WebSocketLink::send(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  impl_->send_due(true);
  impl_->write(channel, channel == net::reliable_channel, bytes);
}

void WebSocketLink::send_unreliable(std::uint8_t channel, std::span<const std::uint8_t> bytes) {
  impl_->send_due(true);
  impl_->write(channel, false, bytes);
}

void WebSocketLink::send_at(double when, std::vector<Outgoing> packets) {
  if (!impl_->open || packets.empty()) return;
  impl_->batches.push_back({when, std::move(packets)});
  impl_->send_due(false);
}

void WebSocketLink::poll(std::vector<Incoming>& out) {
  Impl& m = *impl_;
  if (m.socket <= 0) return;
  if (!m.open && !m.ended && steady_now() > m.give_up_at) m.fail();
  // Packets are handed over before the end is reported, so `disconnected` comes last and data
  // received before it is kept.
  for (Incoming& in : m.arrived) out.push_back(std::move(in));
  m.arrived.clear();
  if (m.ended) {
    m.end();
    out.push_back({Incoming::Kind::disconnected, 0, {}});
    return;
  }
  m.send_held_state();
}

void WebSocketLink::flush() { impl_->send_held_state(); }

void WebSocketLink::disconnect() {
  Impl& m = *impl_;
  if (!active()) return;
  // Scheduled packets go out now, whatever their time, because write() refuses them once `closing`
  // is set. A held state packet is dropped.
  m.send_due(true);
  m.held_state.reset();
  if (!m.open) {
    m.fail();
    return;
  }
  // The close handshake follows what was sent; `disconnected` comes with its end.
  emscripten_websocket_close(m.socket, normal_closure, "");
  m.closing = true;
}

// Unlike disconnect(), this reports nothing, and received packets not yet polled are lost as well.
void WebSocketLink::disconnect_now() {
  impl_->end();
  impl_->ended = false;
  impl_->arrived.clear();
}

}  // namespace bb::net_detail
