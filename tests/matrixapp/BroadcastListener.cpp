/*
 * Receives the unit's UDP broadcasts on a socket bound by the constructor; a failed bind only
 * shows in bound(), so callers ask that before they rely on receive().
 */
#include "tests/matrixapp/BroadcastListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

BroadcastListener::BroadcastListener() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kUnitUdpPort);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

BroadcastListener::~BroadcastListener() { ::close(fd_); }

std::vector<uint8_t> BroadcastListener::receive(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return {};
  // recv cuts a datagram longer than this, and a failed recv gives an empty result just like a
  // timeout.
  std::vector<uint8_t> datagram(2048);
  ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
  datagram.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return datagram;
}

}  // namespace e2e
