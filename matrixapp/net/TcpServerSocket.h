// A listening TCP socket bound to any local address.
#pragma once

#include <cstdint>
#include <memory>

#include "matrixapp/net/DiagThrottle.h"
#include "matrixapp/net/NodeSocket.h"
#include "matrixapp/net/Socket.h"

class TcpServerSocket : public Socket {
 public:
  // Binds to `port` (0: an ephemeral one, see getLocalPort) with address
  // reuse and listens with `backlog`. A failed bind or listen is logged and
  // leaves the object not listening (isListening false).
  TcpServerSocket(uint16_t port, int backlog);

  bool isListening() const { return listening_; }
  // Accepts one waiting connection without blocking; null when none was
  // waiting (errno EAGAIN) or the accept failed (errno tells why). Failures
  // are logged at most once per DiagThrottle interval, with their count, as
  // they repeat for as long as descriptors are exhausted. One thread at a
  // time accepts.
  std::unique_ptr<NodeSocket> accept();

 private:
  bool listening_ = false;
  DiagThrottle failures_;
};
