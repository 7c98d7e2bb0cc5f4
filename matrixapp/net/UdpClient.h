// A self-contained broadcast sender: puts the configuration-ID tag in front
// of a packet and broadcasts it to UDP port 9737 on the broadcast address
// "eth0" had when the client was built.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "matrixapp/net/UdpClientSocket.h"

class UdpClient {
 public:
  explicit UdpClient(uint16_t port = UdpClientSocket::kUnitUdpPort);

  // Broadcasts tag + `count` bytes (count + 8 bytes) as one datagram.
  bool transmitBytes(const uint8_t* bytes, uint16_t count);

 private:
  Socket socket_;
  sockaddr_in destination_{};
};
