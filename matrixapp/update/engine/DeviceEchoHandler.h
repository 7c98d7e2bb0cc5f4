// Collects the unit id that a station's device echo (0x71) carries in its
// first 8 payload bytes, in answer to the switch's ping.
#pragma once

#include <memory>

#include "lib/id/CorvaneUid.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/engine/BdtpPacketHandler.h"

class DeviceEchoHandler : public classlib::Object, public BdtpPacketHandler {
 public:
  static constexpr int kDeviceEcho = 0x71;
  static constexpr int kUnitIdSize = 8;
  // The unit id and the station's number of its link.
  static constexpr int kEchoPayloadSize = 9;

  // Forgets any unit id received: received = false first. RuntimeException
  // "DeviceEchoHandler::handle" for another command; IoException
  // "DeviceEchoHandler::handle" for fewer than 9 payload bytes.
  void handle(std::unique_ptr<BdtpPacket> packet) override;
  void reset() { received_ = false; }
  // Fills `unitId` when one was received; returns whether one was.
  bool getUid(classlib::CorvaneUid& unitId) const;

 private:
  classlib::CorvaneUid unitId_;
  bool received_ = false;
};
