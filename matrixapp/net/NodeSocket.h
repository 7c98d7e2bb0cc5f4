// One accepted peer connection of the TCP server; the descriptor is the
// connection's number.
#pragma once

#include "matrixapp/net/TcpClientSocket.h"

class NodeSocket : public TcpClientSocket {
 public:
  explicit NodeSocket(int acceptedFd) : TcpClientSocket(acceptedFd) {}
  // Shuts both directions down; the descriptor stays open until close().
  void shutdown();
};
