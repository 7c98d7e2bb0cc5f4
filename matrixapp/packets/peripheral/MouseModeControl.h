// Sets a mouse's type (byte 4) and whether it is enabled (byte 5, read as
// 0 or 1).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"
#include "matrixapp/packets/peripheral/PeripheralNames.h"

class MouseModeControl : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x28;

  MouseModeControl(uint8_t type, bool enabled)
      : DeviceLinkPacket(kCommand, {type, static_cast<uint8_t>(enabled)}) {}
  // The 2 matches the two body bytes of the sending constructor, type first.
  MouseModeControl(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 2) {
    // Index 1 is the enabled byte at packet byte 5; after this a received 5 counts as 1, the same
    // value the sending constructor stores for true.
    normaliseFlag(1);
  }

 protected:
  const char* prefix() const override { return " MouseModeControl : "; }
  void printInfo(std::ostream& out) const override {
    out << " Info: Type[" << PeripheralNames::mouseType(bodyByte(0)) << "]Mouse["
        << (bodyByte(1) ? "ENABLED]" : "NOT ENABLED]");
  }
};
