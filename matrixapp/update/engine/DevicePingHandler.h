// Answers a device ping (0x70) from the station during an update with the
// device echo the application gives it in normal operation: the switch's
// own unit id and the station's port number, taken from the socket's device
// name ("/dev/dlout<N>" is port N + 1).
#pragma once

#include <memory>

#include "lib/id/CorvaneUid.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/engine/BdtpPacketHandler.h"
#include "matrixapp/update/engine/PaxonSocket.h"

class DevicePingHandler : public classlib::Object, public BdtpPacketHandler {
 public:
  static constexpr int kDevicePing = 0x70;

  // Both must outlive the handler.
  DevicePingHandler(PaxonSocket& socket, const classlib::CorvaneUid& ownUnitId);

  // RuntimeException "DevicePingHandler::handle" for another command; the
  // socket's send() and the port number's parse (NumberFormatException)
  // may throw.
  void handle(std::unique_ptr<BdtpPacket> packet) override;

 private:
  int stationPort() const;

  PaxonSocket& socket_;
  const classlib::CorvaneUid& ownUnitId_;
};
