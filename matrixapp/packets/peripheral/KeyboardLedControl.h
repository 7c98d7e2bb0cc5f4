// Sets a keyboard's LEDs: byte 4 the LEDs to light (bits).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class KeyboardLedControl : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x22;

  explicit KeyboardLedControl(uint8_t ledsOn) : DeviceLinkPacket(kCommand, {ledsOn}) {}
  // The 1 matches the single body byte the sending constructor passes.
  KeyboardLedControl(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {}

 protected:
  const char* prefix() const override { return " KeyboardLedControl : "; }
  void printInfo(std::ostream& out) const override {
    // Body indexes start after the four header bytes, so index 0 is packet byte 4; names of
    // several lit LEDs are joined without a separator.
    out << " Info: LedsOn[" << PeripheralNames::ledsOn(bodyByte(0)) << "]";
  }
};
