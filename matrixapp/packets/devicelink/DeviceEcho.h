// The answer to a DevicePing (13 bytes): the answering unit's Uid and its
// own number of the port the ping came in on.
#pragma once

#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/Packet.h"

class DeviceEcho : public Packet {
 public:
  static constexpr uint8_t kCommand = 0x71;
  static constexpr size_t kSize = 13;

  // The echo of the unit `uid` to a ping that came in on `port`; it leaves
  // on that port, which it carries as its remote port.
  DeviceEcho(PortNumber port, const Uid& uid);
  // From `size` (at least 4) received bytes; missing fields read as 0.
  DeviceEcho(const uint8_t* bytes, size_t size);

  const Uid& remoteUid() const { return remoteUid_; }
  uint32_t remotePort() const { return remotePort_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUidOffset = 4;
  static constexpr size_t kPortOffset = 12;

  Uid remoteUid_;
  uint32_t remotePort_ = 0;
};

// The unit on the port identifies itself: a switch, a user station or a
// server pod is reported to discovery; anything else (a Uid of an invalid
// family, a server pod on a station port or a station on a server port, two
// switches cabled server side to server side) is refused and its port LED
// winks.
class DeviceEchoZor : public DeviceEcho {
 public:
  using DeviceEcho::DeviceEcho;
  // 1 when the device was reported, 0 when it was refused.
  int process() override;

 private:
  int refuse(int winkPattern);
};
