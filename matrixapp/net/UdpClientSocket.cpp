/*
 * Sends datagrams by two routes. broadcast looks up the eth0 address before each send, so a
 * changed address is picked up without a new socket, while send uses a local destination and
 * leaves destination_ alone. Both return the result of sendto unchanged.
 */
#include "matrixapp/net/UdpClientSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/ConfigId.h"
#include "matrixapp/net/IpAddr.h"
#include "platform/Env.h"

// Without SO_BROADCAST the kernel refuses a send to a broadcast address.
UdpClientSocket::UdpClientSocket(uint16_t port) : Socket(SOCK_DGRAM, IPPROTO_UDP), port_(port) {
  int on = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

void UdpClientSocket::setBroadcastAddress() {
  // Resetting first drops the address of the previous call, so a failed query cannot leave an
  // outdated one in use.
  destination_ = ipv4Destination(0, port_);
  platform::InterfaceInfo info;
  if (!IpAddr::queryEth0(info)) {
    logError("UdpClientSocket::setBroadcastAddress() - ioctl()");
    return;
  }
  destination_.sin_addr.s_addr = htonl(info.broadcast);
  DIAG_IF(ETHERNET) << "UdpClient::UdpClient() - Broadcast Address:"
                    << dottedAddress(destination_.sin_addr.s_addr);
}

int UdpClientSocket::broadcast(const uint8_t* bytes, size_t count) {
  hexDumpPackets(ETHERNET2, "UdpClientSocket::broadcast()", bytes, count, ConfigId::kSize);
  setBroadcastAddress();
  ssize_t n = ::sendto(fd_, bytes, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&destination_),
                       sizeof destination_);
  // The count is cast to the signed type so that -1 compares as a mismatch; a short send is logged
  // too.
  if (n != static_cast<ssize_t>(count)) logError("UdpClientSocket::broadcast() - sendto()");
  return static_cast<int>(n);
}

int UdpClientSocket::send(const uint8_t* bytes, size_t count, uint32_t address, uint16_t port) {
  DIAG_IF(ETHERNET) << " UdpClientSocket::send() - Sending " << count << " bytes";
  hexDumpPackets(ETHERNET2, "UdpClientSocket::send()", bytes, count, ConfigId::kSize);
  sockaddr_in to = ipv4Destination(address, port);
  ssize_t n =
      ::sendto(fd_, bytes, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (n != static_cast<ssize_t>(count)) logError("UdpClientSocket::send() - sendto()");
  return static_cast<int>(n);
}
