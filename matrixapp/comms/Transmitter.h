// Where packets leave the switch: the transmit router picks the endpoint by
// port number. The communications controller is the one real transmitter,
// installed at start-up; tests install one that records what would leave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Uid;

class Transmitter {
 public:
  virtual ~Transmitter() = default;
  // Queues `size` bytes for `port`; the bytes stay the caller's.
  virtual bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) = 0;
  // The IPv4 address of the TCP peer whose connection the Uid `source`
  // names (a packet that came in over TCP carries its connection in its
  // source Uid), its first dotted number most significant. False when no
  // such connection is open; this one knows none.
  virtual bool peerAddress(const Uid& source, uint32_t& address);

  // The installed transmitter; using it before start-up installed one ends
  // the process.
  static Transmitter& instance();
  // Installs `transmitter` (null uninstalls) and returns the one before. It
  // stays the caller's and must outlive every use.
  static Transmitter* install(Transmitter* transmitter);
};
