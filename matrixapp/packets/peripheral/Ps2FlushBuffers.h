// Flushes keyboard or mouse buffers: byte 4 the buffer bits (low nibble)
// and the purpose bits (high nibble).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class Ps2FlushBuffers : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x15;

  explicit Ps2FlushBuffers(uint8_t bufferAndPurpose)
      : DeviceLinkPacket(kCommand, {bufferAndPurpose}) {}
  Ps2FlushBuffers(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {}

 protected:
  const char* prefix() const override { return " Ps2FlushBuffers : "; }
  void printInfo(std::ostream& out) const override {
    out << " Info: Buffer[" << PeripheralNames::flushBuffers(bodyByte(0)) << "] Purpose["
        << PeripheralNames::flushPurposes(bodyByte(0)) << "]";
  }
};
