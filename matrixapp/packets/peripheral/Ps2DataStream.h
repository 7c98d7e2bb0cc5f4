// Raw PS/2 data between a station's keyboard and mouse and a server (0x18): byte 4 the number of
// mouse bytes, then the bytes.
#pragma once

#include "matrixapp/packets/peripheral/Ps2Stream.h"

class Ps2DataStream : public Ps2Stream {
 public:
  static constexpr uint8_t kCommand = 0x18;

  Ps2DataStream(const std::vector<uint8_t>& mouseBytes, const std::vector<uint8_t>& otherBytes)
      : Ps2Stream(kCommand, mouseBytes, otherBytes) {}
  Ps2DataStream(const uint8_t* bytes, size_t size) : Ps2Stream(bytes, size) {}

 protected:
  const char* prefix() const override { return " Ps2DataStream    : "; }
};
