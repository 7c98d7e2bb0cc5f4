// Releases every key a keyboard holds down.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class KeyboardReleaseAllKeys : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x20;

  KeyboardReleaseAllKeys() : DeviceLinkPacket(kCommand, {}) {}
  // The 0 matches the empty body of the sending constructor: the command alone carries the order,
  // with no list of keys.
  KeyboardReleaseAllKeys(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " KeyboardReleaseAllKeys : "; }
};
