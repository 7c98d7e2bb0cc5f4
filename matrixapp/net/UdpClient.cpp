/*
 * Sends packets as tagged broadcast datagrams. The constructor settles the destination once, and
 * each transmitBytes call builds a new tagged copy of the caller's bytes, so the input stays
 * unchanged. A failed tag or send is reported as false and not retried.
 */
#include "matrixapp/net/UdpClient.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <iomanip>
#include <sstream>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "platform/Env.h"

// The port is set before the lookup, so a failed lookup still yields an object, with its
// destination address left at zero.
UdpClient::UdpClient(uint16_t port) : socket_(SOCK_DGRAM, IPPROTO_UDP) {
  destination_.sin_family = AF_INET;
  destination_.sin_port = htons(port);
  platform::InterfaceInfo info;
  if (!platform::env().getInterface("eth0", info)) {
    DIAG_IF(CRITICAL_ERRORS) << "UdpClient::UdpClient() - Failed to fill bcast addr in struct";
    return;
  }
  destination_.sin_addr.s_addr = htonl(info.broadcast);
  DIAG_IF(ETHERNET) << "UdpClient::UdpClient() - Broadcast Address "
                    << dottedAddress(destination_.sin_addr.s_addr);
}

bool UdpClient::transmitBytes(const uint8_t* bytes, uint16_t count) {
  int on = 1;
  ::setsockopt(socket_.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Room for the tag and the packet: 21 bytes need a 29-byte buffer. size goes in as the packet
  // length and comes back as the datagram length that sendto uses.
  std::vector<uint8_t> datagram(size_t{count} + ConfigId::kSize);
  uint16_t size = count;
  if (!ConfigIdFilter::instance().addConfigId(size, bytes, datagram.data())) return false;
  ssize_t sent = ::sendto(socket_.fd(), datagram.data(), size, MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
  if (sent < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "UdpClient::transmitBytes - Send failed ERRNO = " << errno;
    return false;
  }
  if (Debug::on(ETHERNET)) {
    Diag() << " UdpClient::transmitBytes - Sent " << sent << " bytes";
    Diag() << "Sent: ";
    std::ostringstream line;
    line << std::uppercase << std::hex;
    for (ssize_t i = 0; i < sent; ++i) line << ' ' << int{datagram[static_cast<size_t>(i)]};
    Diag() << line.str();
  }
  return true;
}
