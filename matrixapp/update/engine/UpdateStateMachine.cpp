/*
 * Drives one update from the sending side: transfer() sends the upgrade command, then passes
 * received packets one at a time to dispatcher_, which routes pings and transfer messages to their
 * handlers. The loop follows progress through transferHandler_ alone, by its done flag and the
 * time since the last sector request. performUpdate() replaces a library exception from these
 * steps with one that has a fixed message.
 */
#include "matrixapp/update/engine/UpdateStateMachine.h"

#include <algorithm>

#include "lib/lang/Exception.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/UnitIdBytes.h"

UpdateStateMachine::UpdateStateMachine(classlib::InputStream* file, PaxonSocket& socket,
                                       const classlib::CorvaneUid& source,
                                       const classlib::CorvaneUid& destination)
    : socket_(socket),
      source_(source),
      destination_(destination),
      pingHandler_(socket, source_),
      transferHandler_(socket, file) {
  dispatcher_.registerHandler(&pingHandler_, DevicePingHandler::kDevicePing);
  dispatcher_.registerHandler(&transferHandler_, TransferSendHandler::kTransferSend);
}

void UpdateStateMachine::setProgressMonitor(ProgressMonitor* monitor) {
  transferHandler_.setProgressMonitor(monitor);
}

void UpdateStateMachine::performUpdate() {
  try {
    transfer();
  } catch (classlib::Exception* e) {
    delete e;
    throw new classlib::IoException("UpdateStateMachine::performUpdate");
  }
}

void UpdateStateMachine::transfer() {
  transferHandler_.setDone(false);
  socket_.send(std::unique_ptr<BdtpPacket>(BdtpApplicationMessage::createControl(
      0, toUid(source_), toUid(destination_), kUpgradeFirmware)));
  dispatchNext(kFirstPacketTimeoutMs);
  // The first packet may be a ping, which does not set the handler's clock, so the stall limit
  // counts from here.
  transferHandler_.markTime();
  while (!transferHandler_.isDone()) {
    const uint32_t sinceRequest = transferHandler_.getTimeSinceLastRequest();
    // Passing this test keeps the subtraction below at 1 ms or more; 30000 ms after a request the
    // next wait is 10001 ms, not 40000.
    if (sinceRequest >= kStallLimitMs) {
      throw new classlib::IoException("UpdateStateMachine::performUpdate: transfer failed");
    }
    // The stall limit holds also while other packets keep arriving.
    dispatchNext(
        static_cast<int>(std::min<uint32_t>(kRequestTimeoutMs, kStallLimitMs - sinceRequest)));
  }
  dispatchNext(kLastPacketTimeoutMs);
}

void UpdateStateMachine::dispatchNext(int timeoutMs) {
  dispatcher_.handle(socket_.receive(timeoutMs));
}
