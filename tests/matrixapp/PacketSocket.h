// End-to-end helper: a TCP socket that reads whole packets (short form:
// byte 2 + 3 bytes; long form, byte 2 0xFF: bytes 0-1 + 3), and the
// listening and connecting sockets tests in network namespaces make for
// the unit's port 9734. Every read and connect is bounded in time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace e2e {

class PacketSocket {
 public:
  using Bytes = std::vector<uint8_t>;

  // Takes ownership of `fd` (may be -1: ok() is then false).
  explicit PacketSocket(int fd) : fd_(fd) {}
  ~PacketSocket();
  PacketSocket(const PacketSocket&) = delete;
  PacketSocket& operator=(const PacketSocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The peer closed the connection (seen by a receive).
  bool closed() const { return closed_; }
  bool send(const Bytes& bytes);
  // The next whole packet within timeoutMs; nothing on a time-out or a
  // closed connection.
  std::optional<Bytes> receive(int timeoutMs);

 private:
  std::optional<Bytes> take();

  int fd_;
  Bytes buffer_;
  bool closed_ = false;
};

// A TCP listener on address:port (SO_REUSEADDR); -1 when it cannot be made.
int listenOnTcp(const char* address, uint16_t port);
// Connects to address:port, retrying for up to five seconds while the
// other side opens; the socket or -1.
int connectToTcp(const char* address, uint16_t port);

}  // namespace e2e
