/*
 * Drives a libwebsockets client from the calling thread. service() runs one pass of the library,
 * which calls Impl::callback; that updates connected_, failed and closed, joins fragments into
 * whole messages and writes queued ones. send() frames an operation and send_message() queues it,
 * while the actual write waits for a writable callback. connect() and disconnect() run passes
 * until those flags change or time runs out.
 */
#include "tests/support/net/ws_client.hpp"

#include <libwebsockets.h>

#include <cstring>

namespace bb::test {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::uint8_t reliable_bit = 0x80;
}  // namespace

struct WsClient::Impl {
  WsClient* owner = nullptr;
  lws_context* context = nullptr;
  lws* wsi = nullptr;
  lws_protocols protocols[2]{};
  struct Timer {
    lws_sorted_usec_list_t sul;  // first: the timer hands back its address
  } timer{};
  bool failed = false;
  bool closed = false;
  bool close_requested = false;
  std::deque<std::pair<std::vector<unsigned char>, bool>> outgoing;  // LWS_PRE + message; text
  std::vector<std::uint8_t> message;

  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
    (void)user;
    lws_context* context = lws_get_context(wsi);
    auto* m = context ? static_cast<Impl*>(lws_context_user(context)) : nullptr;
    if (m == nullptr) return 0;
    WsClient& c = *m->owner;
    switch (reason) {
      case LWS_CALLBACK_CLIENT_ESTABLISHED:
        c.connected_ = true;
        // Messages queued during the handshake start going out from here.
        if (!m->outgoing.empty()) lws_callback_on_writable(wsi);
        return 0;
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        m->failed = true;
        m->wsi = nullptr;
        return 0;
      case LWS_CALLBACK_CLIENT_RECEIVE: {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        // A message may arrive over several callbacks; message gathers them until the final
        // fragment.
        if (lws_is_first_fragment(wsi)) m->message.clear();
        m->message.insert(m->message.end(), bytes, bytes + len);
        if (!lws_is_final_fragment(wsi)) return 0;
        if (m->message.empty()) {
          c.count_undecodable();
          return 0;
        }
        // The header is recorded before decoding, so headers_ also covers packets that do not
        // decode.
        c.headers_.push_back(m->message.front());
        c.receive_packet(std::span<const std::uint8_t>(m->message).subspan(1));
        return 0;
      }
      case LWS_CALLBACK_CLIENT_WRITEABLE: {
        if (!m->outgoing.empty()) {
          auto& [buffer, text] = m->outgoing.front();
          const std::size_t size = buffer.size() - LWS_PRE;
          // lws_write() puts the frame header into the LWS_PRE bytes before this pointer. One
          // message goes out per writable callback; the next needs a new request.
          if (lws_write(wsi, buffer.data() + LWS_PRE, size, text ? LWS_WRITE_TEXT : LWS_WRITE_BINARY) <
              static_cast<int>(size))
            return -1;
          m->outgoing.pop_front();
        }
        if (!m->outgoing.empty()) {
          lws_callback_on_writable(wsi);
        } else if (m->close_requested) {
          // Reached only with outgoing empty, so a requested close follows the queued messages;
          // returning -1 makes the library close.
          lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
          return -1;
        }
        return 0;
      }
      case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        if (len >= 2) {
          const auto* code = static_cast<const unsigned char*>(in);
          // The code comes high byte first: 0x03 0xE8 gives 3 << 8 | 232 = 1000.
          c.close_code_ = code[0] << 8 | code[1];
        }
        return 0;
      case LWS_CALLBACK_CLIENT_CLOSED:
        c.connected_ = false;
        m->closed = true;
        // The handle dies with the connection; null makes send_message() and disconnect() return
        // early.
        m->wsi = nullptr;
        return 0;
      default: return 0;
    }
  }
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {
  lws_set_log_level(LLL_ERR, nullptr);  // the library's notices are not the test's
  Impl& m = *impl_;
  // Set before the context exists, because creating it can already invoke the callback.
  m.owner = this;
  // The library keeps pointing at this array, hence its place in Impl; the zeroed second entry
  // ends it.
  m.protocols[0] = {"boxbots", Impl::callback, 0, 64 * 1024, 0, nullptr, 0};
  lws_context_creation_info info;
  std::memset(&info, 0, sizeof info);
  info.port = CONTEXT_PORT_NO_LISTEN;
  info.protocols = m.protocols;
  info.gid = -1;
  info.uid = -1;
  info.user = &m;
  m.context = lws_create_context(&info);
}

WsClient::~WsClient() {
  // Callbacks can still run during this, while impl_ and the other members are intact.
  if (impl_->context != nullptr) lws_context_destroy(impl_->context);
}

void WsClient::service(std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  if (m.context == nullptr) return;
  // The library sleeps until its next timer: this one bounds the wait.
  lws_sul_schedule(
      m.context, 0, &m.timer.sul, [](lws_sorted_usec_list_t*) {},
      std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
  lws_service(m.context, 0);
  lws_sul_cancel(&m.timer.sul);
}

bool WsClient::connect(std::uint16_t port, std::chrono::milliseconds timeout) {
  Impl& m = *impl_;
  if (m.context == nullptr) return false;
  lws_client_connect_info i;
  std::memset(&i, 0, sizeof i);
  i.context = m.context;
  i.address = "127.0.0.1";
  i.port = port;
  i.path = "/play";
  i.host = "127.0.0.1";
  i.origin = i.host;
  i.protocol = "boxbots";
  i.pwsi = &m.wsi;
  // Cleared first, since the call below may already report a failure through the callback.
  m.failed = m.closed = false;
  if (lws_client_connect_via_info(&i) == nullptr) return false;
  const auto deadline = Clock::now() + timeout;
  while (!connected_ && !m.failed && !m.closed && Clock::now() < deadline) service(10ms);
  return connected_;
}

void WsClient::send(const net::Operation& op) {
  std::vector<std::uint8_t> message(1);
  // encode() has to append after the reserved header byte. Channel 1 gives the header 0x81 if it
  // is the reliable channel, else 0x01.
  net::encode(op, message);
  const auto channel = net::channel_of(net::id_of(op));
  message[0] = static_cast<std::uint8_t>(channel | (channel == net::reliable_channel ? reliable_bit : 0));
  send_message(std::move(message));
}

void WsClient::send_message(std::vector<std::uint8_t> message, bool text) {
  Impl& m = *impl_;
  if (m.wsi == nullptr) return;
  std::vector<unsigned char> buffer(LWS_PRE + message.size());
  std::copy(message.begin(), message.end(), buffer.begin() + LWS_PRE);
  m.outgoing.emplace_back(std::move(buffer), text);
  if (connected_) lws_callback_on_writable(m.wsi);
  service(0ms);
}

void WsClient::disconnect() {
  Impl& m = *impl_;
  if (!connected_ || m.wsi == nullptr) return;
  m.close_requested = true;
  lws_callback_on_writable(m.wsi);
  wait_disconnected(1s);
}

// A handshake still under way counts as open, unlike in the base class.
bool WsClient::transport_open() const { return !impl_->closed && !impl_->failed; }

}  // namespace bb::test
