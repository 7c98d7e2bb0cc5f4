// Where packets leave the switch: the transmit router picks the endpoint by
// port number. The communications controller is the one real transmitter;
// tests install one that records what would leave.
#pragma once

#include <cstddef>
#include <cstdint>

class Transmitter {
 public:
  virtual ~Transmitter() = default;
  // Queues `size` bytes for `port`; the bytes stay the caller's.
  virtual bool queueBytes(uint32_t port, size_t size, const uint8_t* bytes) = 0;

  // The process-wide transmitter (the communications controller unless
  // replaced); install(nullptr) restores the default.
  static Transmitter& instance();
  static void install(Transmitter* transmitter);
};
