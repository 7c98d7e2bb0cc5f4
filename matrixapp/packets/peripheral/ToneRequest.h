// Sounds one tone (byte 4, the tone code).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class ToneRequest : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x42;

  // Tone 5 gives the bytes 70 70 02 42 05.
  explicit ToneRequest(uint8_t tone) : DeviceLinkPacket(kCommand, {tone}) {}
  ToneRequest(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {}

 protected:
  const char* prefix() const override { return " ToneRequest : "; }
  void printInfo(std::ostream& out) const override {
    // The code is printed by name, so 5 shows as Tone[750Khz] and a code without a name as Tone[].
    out << " Info: Tone[" << PeripheralNames::tone(bodyByte(0)) << "]";
  }
};
