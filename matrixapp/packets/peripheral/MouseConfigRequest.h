// Asks a mouse for its configuration.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class MouseConfigRequest : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x1D;

  MouseConfigRequest() : DeviceLinkPacket(kCommand, {}) {}
  // The 0 matches the empty body of the sending constructor, so a received request is expected to
  // carry no body bytes.
  MouseConfigRequest(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " MouseConfigRequest : "; }
};
