/*
 * Exchanges length-prefixed packets over one TCP connection that the constructor binds and opens.
 * Receiving takes two steps: a 4-byte header tells the total size, then the remainder is fetched,
 * both through a helper that gathers an exact count from the byte stream. A piece that comes up
 * short makes the whole packet empty.
 */
#include "tests/matrixapp/ManagementClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

namespace {
constexpr uint8_t kLongFormMarker = 0xFF;
constexpr size_t kHeaderSize = 4;
}  // namespace

ManagementClient::ManagementClient(const char* localAddress) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The local port stays 0, so the system picks a free one. On failure connected_ remains false.
  if (::inet_pton(AF_INET, localAddress, &local.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kUnitTcpPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

ManagementClient::~ManagementClient() { ::close(fd_); }

bool ManagementClient::send(const Bytes& packet) {
  // MSG_NOSIGNAL turns a connection closed by the peer into a false result instead of a SIGPIPE
  // that would end the test process.
  return ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(packet.size());
}

ManagementClient::Bytes ManagementClient::receive(int timeoutMs) {
  Bytes packet = receiveExactly(kHeaderSize, timeoutMs);
  if (packet.size() != kHeaderSize) return {};
  // Byte 2 of 0x13 means 19 + 3 = 22 bytes; bytes 01 00 FF mean 256 + 3 = 259.
  const size_t total = packet[2] == kLongFormMarker ? ((size_t{packet[0]} << 8) | packet[1]) + 3
                                                    : size_t{packet[2]} + 3;
  // Returning here also keeps the unsigned subtraction below from wrapping when total is 3.
  if (total <= kHeaderSize) return packet;
  const Bytes rest = receiveExactly(total - kHeaderSize, timeoutMs);
  if (rest.size() != total - kHeaderSize) return {};
  packet.insert(packet.end(), rest.begin(), rest.end());
  return packet;
}

ManagementClient::Bytes ManagementClient::receiveExactly(size_t count, int timeoutMs) {
  Bytes bytes(count);
  size_t got = 0;
  while (got < count) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) break;
    const ssize_t n = ::recv(fd_, bytes.data() + got, count - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Cut to what arrived, so callers detect a timeout or closed connection by the size.
  bytes.resize(got);
  return bytes;
}

}  // namespace e2e
