// Asks for the state of a keyboard and a mouse (answer: Ps2StatusResponse).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class Ps2StatusRequest : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x10;

  Ps2StatusRequest() : DeviceLinkPacket(kCommand, {}) {}
  Ps2StatusRequest(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " Ps2StatusRequest : "; }
};
