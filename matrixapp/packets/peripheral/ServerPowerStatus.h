// A server's power state (byte 4: 0 off, else on; read as 0 or 1).
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class ServerPowerStatus : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x14;

  explicit ServerPowerStatus(bool on) : DeviceLinkPacket(kCommand, {static_cast<uint8_t>(on)}) {}
  ServerPowerStatus(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 1) {
    // Must follow the base constructor, which stores the body. A received 0x80 becomes 1, so the
    // packet is written back as if built with true.
    normaliseFlag(0);
  }

 protected:
  const char* prefix() const override { return " ServerPowerStatus : "; }
  void printInfo(std::ostream& out) const override {
    // Both texts carry the closing bracket.
    out << " Info: Power[" << (bodyByte(0) ? "ON]" : "OFF]");
  }
};
