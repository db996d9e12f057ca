/*
 * Speaks WebSocket by hand over a TCP socket, optionally under TLS. connect() comes first, then
 * upgrade(), then frames. Outgoing frames pass through send_bytes() and transfer(); poll() reads
 * what has arrived into in_, and parse() turns that into the upgrade result and messages_.
 * Incoming messages are taken up only while upgrade(), poll(), read_message() or wait_closed()
 * runs. closed_ records the end of the stream and stays set.
 */
#include "tests/support/net/ws_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace bb::test {

struct WsSocket::Tls {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
  }
};

namespace {
using Clock = std::chrono::steady_clock;

int wait_ms(Clock::time_point deadline) {
  // Rounded up, so 0.4 ms left gives 1 and ::poll still sleeps; a passed deadline gives 0, as a
  // negative wait would never time out.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}
}  // namespace

WsSocket::WsSocket() = default;

WsSocket::~WsSocket() {
  // SSL_set_fd() leaves the descriptor to us, so it is closed here after the TLS state using it;
  // no close frame is sent.
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

WsSocket::WsSocket(WsSocket&& other) noexcept
    : tls_(std::move(other.tls_)),
      fd_(other.fd_),
      closed_(other.closed_),
      upgraded_(other.upgraded_),
      bytes_read_(other.bytes_read_),
      in_(std::move(other.in_)),
      messages_(std::move(other.messages_)),
      fragments_(std::move(other.fragments_)),
      fragment_opcode_(other.fragment_opcode_) {
  other.fd_ = -1;
}

namespace {
// Takes only literal IPv4 or IPv6 addresses, no names. Returns the length of the filled address,
// or 0 when host is neither; callers pass address zeroed.
socklen_t fill(sockaddr_storage& address, const std::string& host, std::uint16_t port) {
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    return sizeof v4;
  }
  if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return sizeof v6;
  }
  return 0;
}
}  // namespace

// Blocks through the TCP connect and the TLS handshake. On false, fd_ may stay open until the
// destructor closes it.
bool WsSocket::connect(std::uint16_t port, const Options& options) {
  sockaddr_storage address{};
  const socklen_t size = fill(address, options.host, port);
  if (size == 0) return false;
  fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (!options.from.empty()) {
    sockaddr_storage source{};
    const socklen_t source_size = fill(source, options.from, 0);
    if (source_size == 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&source), source_size) != 0) return false;
  }
  // Set before connecting, because TCP fixes its window scaling in the handshake.
  if (options.receive_buffer > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer, sizeof options.receive_buffer);
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0) return false;
  if (!options.tls_ca_file.empty()) {
    // The handshake blocks (a test waits for it anyway); the socket turns non-blocking after.
    tls_ = std::make_unique<Tls>();
    tls_->context = SSL_CTX_new(TLS_client_method());
    if (tls_->context == nullptr ||
        SSL_CTX_load_verify_locations(tls_->context, options.tls_ca_file.c_str(), nullptr) != 1)
      return false;
    // The certificate must chain to the given CA and, through SSL_set1_host(), match tls_host, or
    // SSL_connect() fails.
    SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER, nullptr);
    tls_->ssl = SSL_new(tls_->context);
    SSL_set_fd(tls_->ssl, fd_);
    SSL_set_tlsext_host_name(tls_->ssl, options.tls_host.c_str());
    SSL_set1_host(tls_->ssl, options.tls_host.c_str());
    if (SSL_connect(tls_->ssl) != 1) {
      ERR_clear_error();
      return false;
    }
  }
  // poll() reads until the socket would block, so it would hang on a blocking one.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

// Gives TLS and plain sockets one contract: a positive byte count, 0 for an orderly end, or -1
// with errno set. TLS wanting more I/O becomes EAGAIN, other failures ECONNRESET.
long WsSocket::transfer(bool out, void* data, std::size_t size) {
  if (!tls_) {
    return out ? ::send(fd_, data, size, MSG_NOSIGNAL) : ::recv(fd_, data, size, 0);
  }
  const int n = out ? SSL_write(tls_->ssl, data, static_cast<int>(size))
                    : SSL_read(tls_->ssl, data, static_cast<int>(size));
  if (n > 0) return n;
  const int error = SSL_get_error(tls_->ssl, n);
  ERR_clear_error();
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    errno = EAGAIN;
    return -1;
  }
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  errno = ECONNRESET;
  return -1;
}

// Each line in extra_headers must end with its own CRLF, since the final CRLF makes the blank line
// that closes the request.
void WsSocket::send_upgrade(const std::string& extra_headers) {
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
      "Sec-WebSocket-Protocol: boxbots\r\n" +
      extra_headers + "\r\n";
  send_bytes({reinterpret_cast<const std::uint8_t*>(request.data()), request.size()});
}

bool WsSocket::upgrade(std::chrono::milliseconds timeout, const std::string& extra_headers) {
  send_upgrade(extra_headers);
  const auto deadline = Clock::now() + timeout;
  // A reply other than 101 leaves upgraded_ false, so the wait goes on until the peer closes or
  // time runs out.
  while (!upgraded_ && !closed_ && Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, std::min(wait_ms(deadline), 50));
    poll();
  }
  return upgraded_;
}

void WsSocket::send_bytes(std::span<const std::uint8_t> bytes) {
  const auto deadline = Clock::now() + 2s;
  // When the peer stops reading, the unsent rest is given up after two seconds. Each retry passes
  // the same span, as OpenSSL requires after an incomplete write.
  while (!bytes.empty() && fd_ >= 0 && Clock::now() < deadline) {
    const long n = transfer(true, const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;  // closed
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
}

void WsSocket::send_frame(std::uint8_t opcode, std::span<const std::uint8_t> payload, bool fin) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::vector<std::uint8_t> frame;
  frame.reserve(payload.size() + 14);
  frame.push_back(static_cast<std::uint8_t>((fin ? 0x80 : 0) | opcode));
  const std::size_t n = payload.size();
  // Lengths up to 125 fit the second byte; 126 announces two length bytes and 127 eight, high byte
  // first. A payload of 300 gives 0xFE 0x01 0x2C, where 0x80 is the mask bit.
  if (n < 126) {
    frame.push_back(static_cast<std::uint8_t>(0x80 | n));
  } else if (n < 65536) {
    frame.push_back(0x80 | 126);
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n));
  } else {
    frame.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(std::uint64_t(n) >> shift));
  }
  // Client frames have to be masked; the same four bytes are sent and applied, so the word's byte
  // order does not matter.
  const std::uint32_t mask_word = random();
  std::uint8_t mask[4];
  std::memcpy(mask, &mask_word, 4);
  frame.insert(frame.end(), mask, mask + 4);
  for (std::size_t i = 0; i < n; ++i) frame.push_back(payload[i] ^ mask[i % 4]);
  send_bytes(frame);
}

void WsSocket::send_packet(std::uint8_t header, std::span<const std::uint8_t> packet) {
  std::vector<std::uint8_t> message;
  message.reserve(packet.size() + 1);
  message.push_back(header);
  message.insert(message.end(), packet.begin(), packet.end());
  send_frame(2, message);
}

void WsSocket::send(const net::Operation& op) {
  std::vector<std::uint8_t> bytes;
  net::encode(op, bytes);
  const auto channel = net::channel_of(net::id_of(op));
  send_packet(static_cast<std::uint8_t>(channel | (channel == net::reliable_channel ? 0x80 : 0)), bytes);
}

bool WsSocket::poll() {
  if (fd_ < 0 || closed_) return false;
  std::uint8_t buffer[16384];
  while (true) {
    const long n = transfer(false, buffer, sizeof buffer);
    if (n > 0) {
      in_.insert(in_.end(), buffer, buffer + n);
      bytes_read_ += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed_ = true;
    break;
  }
  // Parsed even when the stream has just ended, so frames received before the end still reach
  // messages_.
  parse();
  return !closed_;
}

void WsSocket::parse() {
  if (!upgraded_) {
    static constexpr std::string_view end = "\r\n\r\n";
    auto at = std::search(in_.begin(), in_.end(), end.begin(), end.end());
    if (at == in_.end()) return;
    const std::string head(in_.begin(), at);
    upgraded_ = head.rfind("HTTP/1.1 101", 0) == 0;
    in_.erase(in_.begin(), at + std::ptrdiff_t(end.size()));
    if (!upgraded_) return;
  }
  std::size_t pos = 0;
  while (in_.size() - pos >= 2) {
    const std::uint8_t b0 = in_[pos], b1 = in_[pos + 1];
    std::size_t header = 2;
    // The mask bit is dropped and no mask key is read, as servers send their frames unmasked.
    std::uint64_t length = b1 & 0x7f;
    if (length == 126) {
      if (in_.size() - pos < 4) break;
      length = std::uint64_t(in_[pos + 2]) << 8 | in_[pos + 3];
      header = 4;
    } else if (length == 127) {
      if (in_.size() - pos < 10) break;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | in_[pos + 2 + std::size_t(i)];
      header = 10;
    }
    if (in_.size() - pos < header + length) break;
    const auto* payload = in_.data() + pos + header;
    const std::uint8_t opcode = b0 & 0x0f;
    if (opcode != 0) fragment_opcode_ = opcode;
    // Data frames gather in fragments_ until one has the final bit. Close and pong frames are
    // queued whole, so a close frame alone does not set closed_.
    if (opcode < 8)
      fragments_.insert(fragments_.end(), payload, payload + length);
    else if (opcode == 9)
      send_frame(10, {payload, payload + length});  // a ping is answered, as browsers do
    else
      messages_.push_back({opcode, {payload, payload + length}});
    if ((b0 & 0x80) != 0 && opcode < 8) {
      messages_.push_back({fragment_opcode_, std::move(fragments_)});
      fragments_.clear();
    }
    pos += header + length;
  }
  // Erased once for the whole batch: with a 5-byte frame and 1 byte of the next, pos is 5 and 1
  // byte stays for a later poll().
  in_.erase(in_.begin(), in_.begin() + std::ptrdiff_t(pos));
}

std::optional<WsSocket::Message> WsSocket::read_message(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    // Reading precedes the deadline test, so a zero timeout still takes what has arrived, and
    // queued messages are handed out even after the stream ends.
    poll();
    if (!messages_.empty()) {
      Message m = std::move(messages_.front());
      messages_.erase(messages_.begin());
      return m;
    }
    if (closed_ || Clock::now() >= deadline) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, std::min(wait_ms(deadline), 50));
  }
}

std::vector<WsSocket::Message> WsSocket::take_messages() {
  std::vector<Message> out;
  out.swap(messages_);
  return out;
}

bool WsSocket::wait_closed(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!closed_ && Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, std::min(wait_ms(deadline), 50));
    poll();
  }
  return closed_;
}

std::vector<net::Event> WsSocket::events_of(const Message& m) {
  std::vector<net::Event> out;
  if (m.opcode != 2 || m.payload.empty()) return out;
  std::span<const std::uint8_t> rest(m.payload.data() + 1, m.payload.size() - 1);
  while (!rest.empty()) {
    net::Event e;
    // Decoding stops at the first fault and keeps the events before it.
    if (net::decode_event(rest, e) != net::Fault::none) break;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace bb::test
