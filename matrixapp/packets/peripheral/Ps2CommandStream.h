// Raw PS/2 commands for a keyboard and a mouse (0x1E): byte 4 the number of mouse bytes, then the
// bytes.
#pragma once

#include "matrixapp/packets/peripheral/Ps2Stream.h"

class Ps2CommandStream : public Ps2Stream {
 public:
  static constexpr uint8_t kCommand = 0x1E;

  Ps2CommandStream(const std::vector<uint8_t>& mouseBytes, const std::vector<uint8_t>& otherBytes)
      : Ps2Stream(kCommand, mouseBytes, otherBytes) {}
  Ps2CommandStream(const uint8_t* bytes, size_t size) : Ps2Stream(bytes, size) {}

 protected:
  const char* prefix() const override { return " Ps2CommandStream    : "; }
};
