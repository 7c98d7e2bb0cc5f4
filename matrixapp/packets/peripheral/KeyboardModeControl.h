// Sets a keyboard's mode (byte 4) and country (byte 5).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class KeyboardModeControl : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x21;

  KeyboardModeControl(uint8_t mode, uint8_t country)
      : DeviceLinkPacket(kCommand, {mode, country}) {}
  // The 2 matches the two body bytes the sending constructor passes, in the same order.
  KeyboardModeControl(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 2) {}

 protected:
  const char* prefix() const override { return " KeyboardModeControl : "; }
  void printInfo(std::ostream& out) const override {
    // Index 0 is packet byte 4 and index 1 is byte 5; a country code without a name leaves its
    // brackets empty.
    out << " Info: Mode[" << PeripheralNames::keyboardMode(bodyByte(0)) << "]Country["
        << PeripheralNames::country(bodyByte(1)) << "]";
  }
};
