/*
 * Opens a UDP socket and reads datagrams from it together with their sender; receive blocks unless
 * the socket is set otherwise.
 */
#include "matrixapp/net/UdpServerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

UdpServerSocket::UdpServerSocket() : Socket(SOCK_DGRAM, IPPROTO_UDP) {}

UdpServerSocket::UdpServerSocket(uint16_t port) : Socket(SOCK_DGRAM, IPPROTO_UDP) {
  // Binding is tried only when the base class obtained a descriptor.
  if (fd_ >= 0) setLocalPort(port);
}

int UdpServerSocket::receive(uint8_t* bytes, size_t maximum, std::string& senderAddress,
                             uint16_t& senderPort) {
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n;
  do {
    // A signal can interrupt the wait before data arrives; EINTR therefore repeats the call.
    n = ::recvfrom(fd_, bytes, maximum, 0, reinterpret_cast<sockaddr*>(&from), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    logError("UdpServerSocket::receive() - recvfrom()");
    return -1;
  }
  senderAddress = dottedAddress(from.sin_addr.s_addr);
  senderPort = ntohs(from.sin_port);
  return static_cast<int>(n);
}
