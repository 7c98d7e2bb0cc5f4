// Asks a keyboard for its configuration.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class KeyboardConfigRequest : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x1C;

  KeyboardConfigRequest() : DeviceLinkPacket(kCommand, {}) {}
  // The 0 matches the empty body of the sending constructor: a received request has no body bytes
  // to read after its header.
  KeyboardConfigRequest(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " KeyboardConfigRequest : "; }
};
