// Sets a mouse's resolution, 0 to 3 (byte 4).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class MouseResolutionControl : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x2A;

  explicit MouseResolutionControl(uint8_t resolution) : DeviceLinkPacket(kCommand, {resolution}) {}
  // The 1 matches the single body byte of the sending constructor.
  MouseResolutionControl(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {}

 protected:
  const char* prefix() const override { return " MouseResolutionControl : "; }
  void printInfo(std::ostream& out) const override {
    // Neither constructor checks the range, so a value above 3 stays in the packet and is printed
    // as empty brackets.
    out << " Info: Resolution[" << PeripheralNames::resolution(bodyByte(0)) << "]";
  }
};
