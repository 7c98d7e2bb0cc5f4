// Before a station's firmware is sent: pings the station through the
// device socket and waits for its device echo, which carries the station's
// unit id, the destination of the update. Pings from the station meanwhile
// are answered; transfer messages are dropped unread. Lives for one file
// and attempt; used by one thread.
#pragma once

#include "lib/id/CorvaneUid.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/engine/DeviceEchoHandler.h"
#include "matrixapp/update/engine/DevicePingHandler.h"
#include "matrixapp/update/engine/PaxonPacketHandler.h"
#include "matrixapp/update/engine/PaxonSocket.h"

class PreUpdateStateMachine : public classlib::Object {
 public:
  static constexpr int kEchoTimeoutMs = 10000;

  // `socket` must outlive the state machine; `ownUnitId` is copied.
  PreUpdateStateMachine(PaxonSocket& socket, const classlib::CorvaneUid& ownUnitId);

  // Fills `destination` with the unit id of the station's echo, waiting at
  // most kEchoTimeoutMs (unit time) from the ping. InterruptedIoException
  // "PreUpdateStateMachine::getDestinationUid" when no echo came in time;
  // IoException "PreUpdateStateMachine::getDestinationUid" for any other
  // failure (a short echo among them).
  void getDestinationUid(classlib::CorvaneUid& destination);

 private:
  void waitForEcho(classlib::CorvaneUid& destination);

  PaxonSocket& socket_;
  const classlib::CorvaneUid ownUnitId_;
  PaxonPacketHandler dispatcher_;
  DevicePingHandler pingHandler_;
  DeviceEchoHandler echoHandler_;
};
