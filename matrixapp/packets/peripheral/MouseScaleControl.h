// Sets a mouse's scale (byte 4: 0 two to one, else normal; read as 0 or 1).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class MouseScaleControl : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x2B;

  explicit MouseScaleControl(bool normal)
      : DeviceLinkPacket(kCommand, {static_cast<uint8_t>(normal)}) {}
  MouseScaleControl(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {
    normaliseFlag(0);
  }

 protected:
  const char* prefix() const override { return " MouseScaleControl : "; }
  void printInfo(std::ostream& out) const override {
    out << " Info: Scale[" << (bodyByte(0) ? "NORMAL]" : "2TO1]");
  }
};
