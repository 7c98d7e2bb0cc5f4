// A datagram socket bound to a local port, for receiving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "matrixapp/net/Socket.h"

class UdpServerSocket : public Socket {
 public:
  // A datagram socket, not bound.
  UdpServerSocket();
  // A datagram socket bound to `port` (0: ephemeral) with address reuse.
  explicit UdpServerSocket(uint16_t port);

  // Receives one datagram of at most `maximum` bytes (longer ones are cut)
  // and gives the sender's dotted address and port. The count, or -1 with
  // the outputs unchanged.
  int receive(uint8_t* bytes, size_t maximum, std::string& senderAddress, uint16_t& senderPort);
};
