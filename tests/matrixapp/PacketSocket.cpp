/*
 * TCP sockets for tests, with the byte stream cut back into packets. receive() alternates between
 * take(), which removes one complete packet from the front of the buffer, and a bounded read that
 * appends whatever has come. One read may thus hold several packets or part of one, and the rest
 * waits for later calls. The free functions return plain descriptors, which a PacketSocket can
 * then own and close.
 */
#include "tests/matrixapp/PacketSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace e2e {
namespace packet_socket {
namespace {

using Clock = std::chrono::steady_clock;
// 100 attempts with 50 ms pauses make the five seconds; time spent inside connect() comes on top.
constexpr int kConnectAttempts = 100;
constexpr int kConnectPauseMs = 50;
constexpr int kBacklog = 8;

// `address` is a numeric IPv4 address; names are not looked up.
sockaddr_in socketAddress(const char* address, uint16_t port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &where.sin_addr);
  return where;
}

}  // namespace
}  // namespace packet_socket

PacketSocket::~PacketSocket() {
  if (fd_ >= 0) ::close(fd_);
}

// MSG_NOSIGNAL turns a vanished peer into a false result instead of a SIGPIPE that would end the
// test. A partial write also counts as failure.
bool PacketSocket::send(const Bytes& bytes) {
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

std::optional<PacketSocket::Bytes> PacketSocket::receive(int timeoutMs) {
  using packet_socket::Clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Buffered packets come first, so those received before the peer closed are still handed out,
    // one per call, before closed_ ends the reading.
    if (std::optional<Bytes> packet = take()) return packet;
    if (closed_) return std::nullopt;
    // A time-out shorter than a millisecond still reads what has come.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, std::max(0, static_cast<int>(left.count()))) <= 0) {
      // An interrupted poll with time left goes round again with the remaining time.
      if (left.count() <= 0) return std::nullopt;
      continue;
    }
    uint8_t chunk[4096];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    // 0 is the peer's close and a negative value an error; both end the connection for good.
    if (got <= 0) {
      closed_ = true;
      continue;
    }
    buffer_.insert(buffer_.end(), chunk, chunk + got);
  }
}

std::optional<PacketSocket::Bytes> PacketSocket::take() {
  if (buffer_.size() < 4) return std::nullopt;
  // In the short form a byte 2 of 18 means 21 bytes in all. In the long form 00 1B FF means 27 + 3
  // = 30 bytes.
  const size_t length =
      buffer_[2] == 0xFF ? ((buffer_[0] << 8) | buffer_[1]) + 3u : buffer_[2] + 3u;
  if (buffer_.size() < length) return std::nullopt;
  Bytes packet(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
  return packet;
}

int listenOnTcp(const char* address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local = packet_socket::socketAddress(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(fd, packet_socket::kBacklog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int connectToTcp(const char* address, uint16_t port) {
  sockaddr_in remote = packet_socket::socketAddress(address, port);
  for (int attempt = 0; attempt < packet_socket::kConnectAttempts; ++attempt) {
    // Each attempt takes a new socket, because the state of one whose connect failed is
    // unspecified.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(packet_socket::kConnectPauseMs));
  }
  return -1;
}

}  // namespace e2e
