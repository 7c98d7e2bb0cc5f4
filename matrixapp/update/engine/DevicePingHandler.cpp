/*
 * Answers each ping by queueing an echo on the socket; the socket's thread writes it when a later
 * poll arrives, not handle() itself.
 */
#include "matrixapp/update/engine/DevicePingHandler.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/UnitIdBytes.h"

namespace {

// Where the number starts in "/dev/dlout<N>".
constexpr int kLinkNumberIndex = 10;

}  // namespace

DevicePingHandler::DevicePingHandler(PaxonSocket& socket, const classlib::CorvaneUid& ownUnitId)
    : socket_(socket), ownUnitId_(ownUnitId) {}

void DevicePingHandler::handle(std::unique_ptr<BdtpPacket> packet) {
  const int command = packet->getCommandCode();
  packet.reset();
  if (command != kDevicePing) throw new classlib::RuntimeException("DevicePingHandler::handle");
  socket_.send(std::unique_ptr<BdtpPacket>(
      BdtpApplicationMessage::createDeviceEcho(0, toUid(ownUnitId_), stationPort())));
}

int DevicePingHandler::stationPort() const {
  // For "/dev/dlout15" the text from index 10 on is "15", which gives port 16; "/dev/dlout0" gives
  // port 1.
  return classlib::Integer::parseInt(socket_.getDeviceName().substring(kLinkNumberIndex)) + 1;
}
