// Sends one firmware file to a station whose unit id is known: tells it to
// upgrade its firmware (Control, purpose 18), then serves its sector
// requests until the end of the file, when the run message goes out, and
// awaits one last packet. Pings from the station are answered meanwhile.
//
// Time limits (unit time): the first packet within 30000 ms of the upgrade
// command; then every sector request within 40001 ms of the one before,
// whatever else arrives; the last packet within 30000 ms. Lives for one
// file and attempt; used by one thread.
#pragma once

#include "lib/id/CorvaneUid.h"
#include "lib/io/InputStream.h"
#include "lib/lang/Object.h"
#include "matrixapp/update/engine/DevicePingHandler.h"
#include "matrixapp/update/engine/MonitoredTransferSendHandler.h"
#include "matrixapp/update/engine/PaxonPacketHandler.h"
#include "matrixapp/update/engine/PaxonSocket.h"
#include "matrixapp/update/engine/ProgressMonitor.h"

class UpdateStateMachine : public classlib::Object {
 public:
  static constexpr int kUpgradeFirmware = 18;
  static constexpr int kFirstPacketTimeoutMs = 30000;
  static constexpr int kRequestTimeoutMs = 40000;
  static constexpr uint32_t kStallLimitMs = 40001;
  static constexpr int kLastPacketTimeoutMs = 30000;

  // `file` and `socket` must outlive the state machine; the unit ids are
  // copied. The file is read from where it stands and closed at its end.
  UpdateStateMachine(classlib::InputStream* file, PaxonSocket& socket,
                     const classlib::CorvaneUid& source, const classlib::CorvaneUid& destination);

  // Not owned; null for none.
  void setProgressMonitor(ProgressMonitor* monitor);
  // Runs the transfer. IoException "UpdateStateMachine::performUpdate" for
  // every failure: a time limit passed, a lower sector requested, a send
  // refused, an unexpected packet.
  void performUpdate();

 private:
  void transfer();
  void dispatchNext(int timeoutMs);

  PaxonSocket& socket_;
  const classlib::CorvaneUid source_;
  const classlib::CorvaneUid destination_;
  PaxonPacketHandler dispatcher_;
  DevicePingHandler pingHandler_;
  MonitoredTransferSendHandler transferHandler_;
};
