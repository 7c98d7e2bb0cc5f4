// A datagram socket that broadcasts to the broadcast address of "eth0" and
// sends to single addresses.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "matrixapp/net/Socket.h"

class UdpClientSocket : public Socket {
 public:
  static constexpr uint16_t kUnitUdpPort = 9737;

  // A datagram socket with broadcast permitted; broadcasts go to `port`.
  explicit UdpClientSocket(uint16_t port = kUnitUdpPort);

  // Reads the broadcast address of "eth0" afresh into the destination; a
  // failed query leaves the destination address zero.
  void setBroadcastAddress();
  // Sends one datagram to the current broadcast address of "eth0": the
  // bytes sent, or -1.
  int broadcast(const uint8_t* bytes, size_t count);
  // Sends one datagram to `address` (network byte order) and `port`.
  int send(const uint8_t* bytes, size_t count, uint32_t address, uint16_t port);

 private:
  uint16_t port_;
  sockaddr_in destination_{};
};
