// Confirms a mouse's transmission.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class MouseTransmitConfirm : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x2D;

  MouseTransmitConfirm() : DeviceLinkPacket(kCommand, {}) {}
  // The 0 matches the empty body of the sending constructor, so there is nothing for printInfo to
  // show and it is not overridden.
  MouseTransmitConfirm(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " MouseTransmitConfirm : "; }
};
