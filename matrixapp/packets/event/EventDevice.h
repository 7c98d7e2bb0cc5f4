// A device that came or went (0x91): type (17 "CIP ON" .. 26 "RCM OFF", by
// the device's family), the device's Uid (21-28) and name (29-58), and the
// port it is seen on (59) with the port number at the far end of that link
// (60). The switch sends the 61-byte form; a received packet carries the
// ports only when header byte 2 is 58, else both are 0 (the 59-byte form).
#pragma once

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/event/EventPacket.h"

class EventDevice : public EventPacket {
 public:
  static constexpr uint8_t kCommand = 0x91;
  static constexpr size_t kSize = 61;
  static constexpr size_t kShortSize = 59;
  enum Type : uint32_t {
    CIP_ON = 17,
    CIP_OFF = 18,
    ZOR_ON = 19,
    ZOR_OFF = 20,
    KIV_ON = 21,
    KIV_OFF = 22,
    ERM_ON = 23,
    ERM_OFF = 24,
    RCM_ON = 25,
    RCM_OFF = 26,
    CONFIG = 27,
  };

  EventDevice(const Uid& destination, uint32_t type, const Uid& device, const WideName& name,
              PortNumber localPort, PortNumber remotePort);
  // From `size` (at least 4) received bytes.
  EventDevice(const uint8_t* bytes, size_t size);

  const Uid& device() const { return device_; }
  const WideName& name() const { return name_; }
  PortNumber localPort() const { return localPort_; }
  PortNumber remotePort() const { return remotePort_; }

  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kDeviceOffset = 21;
  static constexpr size_t kNameOffset = 29;
  static constexpr size_t kLocalPortOffset = 59;
  static constexpr size_t kRemotePortOffset = 60;
  static constexpr uint8_t kLongFormLength = kSize - 3;
  Uid device_;
  WideName name_;
  PortNumber localPort_ = 0;
  PortNumber remotePort_ = 0;
};

// Received: a CIP ON or CIP OFF from a neighbouring switch tells device
// discovery of a pod it reaches or lost. Taken only from a port that holds
// a switch link (or a pod with pods behind it), never from the event
// sender's port 118, a station or a TCP peer; other types do nothing.
class EventDeviceZor : public EventDevice {
 public:
  using EventDevice::EventDevice;
  int process() override;
};
