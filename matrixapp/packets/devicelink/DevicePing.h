// The device-link ping (70 70 01 70): asks the unit at the other end of a
// link, or a TCP peer, who it is; the answer is a DeviceEcho.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class DevicePing : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x70;

  // To be sent on `port`.
  explicit DevicePing(PortNumber port) : DeviceLinkPacket(kCommand, {}) { setPort(port); }
  // From `size` (at least 4) received bytes: the header.
  DevicePing(const uint8_t* bytes, size_t size) : DeviceLinkPacket(bytes, size, 0) {}

 protected:
  const char* prefix() const override { return " DevicePing : "; }
};

// Answers with this unit's echo on the port the ping came in on, and pings a
// user station back so that it is found in turn. Pings are answered on the
// links and over TCP only: an echo sent to the UDP port would go out as a
// broadcast to the whole LAN.
class DevicePingZor : public DevicePing {
 public:
  using DevicePing::DevicePing;
  int process() override;
};
