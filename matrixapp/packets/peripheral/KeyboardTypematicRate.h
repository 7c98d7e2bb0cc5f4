// Sets a keyboard's typematic rate (byte 4).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class KeyboardTypematicRate : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x23;

  explicit KeyboardTypematicRate(uint8_t rate) : DeviceLinkPacket(kCommand, {rate}) {}
  // The 1 matches the single body byte of the sending constructor; the rate is not range-checked
  // in either.
  KeyboardTypematicRate(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {}

 protected:
  const char* prefix() const override { return " KeyboardTypematicRate : "; }
  void printInfo(std::ostream& out) const override {
    // Converting to unsigned prints the byte as a number instead of a character, so 10 shows as
    // 0xA.
    out << " Info: Rate[0x" << std::hex << std::uppercase << unsigned{bodyByte(0)} << "]";
  }
};
