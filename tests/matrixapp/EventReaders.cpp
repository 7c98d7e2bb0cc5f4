/*
 * Picks single packets out of a UDP listener and a framed pipe, reading in short slices until the
 * caller's test accepts one or a steady-clock deadline passes. Packets the test refuses are
 * consumed and gone for later calls, while unfinished pipe bytes stay buffered between calls.
 */
#include "tests/matrixapp/EventReaders.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace e2e {

namespace {
using ReaderClock = std::chrono::steady_clock;
constexpr size_t kConfigIdTagSize = 8;
constexpr size_t kPipeHeaderSize = 10;
}  // namespace

Bytes broadcastOf(BroadcastListener& listener, const sim::PacketTest& accept, int timeoutMs) {
  for (auto deadline = ReaderClock::now() + std::chrono::milliseconds(timeoutMs);
       ReaderClock::now() < deadline;) {
    const Bytes datagram = listener.receive(100);
    // Skips datagrams with nothing behind the tag, so accept gets at least one byte.
    if (datagram.size() <= kConfigIdTagSize) continue;
    Bytes packet(datagram.begin() + kConfigIdTagSize, datagram.end());
    if (accept(packet)) return packet;
  }
  return {};
}

// O_NONBLOCK lets the open return at once even when no writer has the pipe open.
SnmpPipeReader::SnmpPipeReader(const MatrixAppProcess& app)
    : fd_(::open(app.file("dev/snmpFromMainApp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

SnmpPipeReader::~SnmpPipeReader() {
  if (fd_ >= 0) ::close(fd_);
}

Bytes SnmpPipeReader::packetOf(const sim::PacketTest& accept, int timeoutMs) {
  for (auto deadline = ReaderClock::now() + std::chrono::milliseconds(timeoutMs);
       ReaderClock::now() < deadline;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) == 1) {
      uint8_t chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) pending_.insert(pending_.end(), chunk, chunk + n);
    }
    // One read may bring several messages or part of one. With length bytes 0 0 0 4, 14 bytes must
    // be pending before the packet is cut out.
    while (pending_.size() >= kPipeHeaderSize) {
      const size_t length = (size_t{pending_[6]} << 24) | (size_t{pending_[7]} << 16) |
                            (size_t{pending_[8]} << 8) | pending_[9];
      if (pending_.size() < kPipeHeaderSize + length) break;
      Bytes packet(pending_.begin() + kPipeHeaderSize, pending_.begin() + kPipeHeaderSize + length);
      pending_.erase(pending_.begin(), pending_.begin() + kPipeHeaderSize + length);
      if (accept(packet)) return packet;
    }
  }
  return {};
}

}  // namespace e2e
