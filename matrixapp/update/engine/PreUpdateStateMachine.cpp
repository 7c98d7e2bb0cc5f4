/*
 * Sends one ping through the socket, then feeds each received message to the dispatcher until the
 * echo handler holds a unit id or the time is up. The dispatcher hands pings and echoes to their
 * handlers, so the loop only asks the echo handler for the result. Failures surface under the
 * public method's name, split into time-out and the rest.
 */
#include "matrixapp/update/engine/PreUpdateStateMachine.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Sys.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"

using classlib::InterruptedIoException;

// pingHandler_ is built from the member ownUnitId_, which must therefore stay declared before it.
PreUpdateStateMachine::PreUpdateStateMachine(PaxonSocket& socket,
                                             const classlib::CorvaneUid& ownUnitId)
    : socket_(socket), ownUnitId_(ownUnitId), pingHandler_(socket, ownUnitId_) {
  dispatcher_.registerHandler(&pingHandler_, DevicePingHandler::kDevicePing);
  dispatcher_.registerHandler(&echoHandler_, DeviceEchoHandler::kDeviceEcho);
  dispatcher_.ignoreCommand(BdtpApplicationMessage::kTransferSend);
}

void PreUpdateStateMachine::getDestinationUid(classlib::CorvaneUid& destination) {
  static const char kOperation[] = "PreUpdateStateMachine::getDestinationUid";
  try {
    waitForEcho(destination);
  } catch (InterruptedIoException* e) {
    delete e;
    throw new InterruptedIoException(kOperation);
  } catch (classlib::Exception* e) {
    delete e;
    throw new classlib::IoException(kOperation);
  }
}

void PreUpdateStateMachine::waitForEcho(classlib::CorvaneUid& destination) {
  echoHandler_.reset();
  socket_.send(
      std::unique_ptr<BdtpPacket>(new BdtpApplicationMessage(0, DevicePingHandler::kDevicePing)));
  const uint32_t start = classlib::Sys::currentTimeMillis();
  for (;;) {
    if (echoHandler_.getUid(destination)) return;
    // Unsigned subtraction survives a clock wrap: from 0xFFFFFF00 to 0x100 gives 512.
    const uint32_t waited = classlib::Sys::currentTimeMillis() - start;
    if (waited >= kEchoTimeoutMs) {
      throw new InterruptedIoException("PreUpdateStateMachine::waitForEcho");
    }
    // Whatever else arrives, the wait ends when the echo's time is up.
    dispatcher_.handle(socket_.receive(static_cast<int>(kEchoTimeoutMs - waited)));
  }
}
