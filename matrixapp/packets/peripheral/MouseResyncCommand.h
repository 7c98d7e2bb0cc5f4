// Makes a mouse resynchronise its reports.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class MouseResyncCommand : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x2C;

  MouseResyncCommand() : DeviceLinkPacket(kCommand, {}) {}
  // The 0 matches the empty body of the sending constructor: the command byte is the whole
  // message, with no parameters.
  MouseResyncCommand(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " MouseResyncCommand : "; }
};
