// A running checksum over a byte sequence. An interface: no state.
#pragma once

#include <cstdint>

class Checksum {
 public:
  virtual ~Checksum() = default;

  // Adds `count` bytes from `bytes` to the checksum.
  virtual void update(const uint8_t* bytes, int count) = 0;
  // Starts over as if no byte had been added.
  virtual void reset() = 0;
  virtual uint16_t getValue() const = 0;
};
