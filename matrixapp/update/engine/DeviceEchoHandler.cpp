/*
 * Checks and unpacks one device echo at a time; getUid() then hands out the unit id until the next
 * handle() or reset().
 */
#include "matrixapp/update/engine/DeviceEchoHandler.h"

#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"

void DeviceEchoHandler::handle(std::unique_ptr<BdtpPacket> packet) {
  received_ = false;
  if (packet->getCommandCode() != kDeviceEcho) {
    throw new classlib::RuntimeException("DeviceEchoHandler::handle");
  }
  uint8_t payload[kEchoPayloadSize] = {};
  const int count = packet->hasPayload() ? packet->getPayloadData(payload, sizeof payload) : 0;
  if (count < kEchoPayloadSize) throw new classlib::IoException("DeviceEchoHandler::handle");
  classlib::ByteArrayInputStream unitId(payload, kUnitIdSize);
  unitId_.readFrom(unitId);
  // Set last, so that a throw from any step above leaves getUid() returning false, not an earlier
  // echo's id.
  received_ = true;
}

bool DeviceEchoHandler::getUid(classlib::CorvaneUid& unitId) const {
  if (received_) unitId.setValue(unitId_);
  return received_;
}
