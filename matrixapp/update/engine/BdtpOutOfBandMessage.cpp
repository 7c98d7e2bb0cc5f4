/*
 * Builds link-management packets by fixing the type and both address bytes, and leaves the checks
 * and the copying to BdtpPacket's payload constructor.
 */
#include "matrixapp/update/engine/BdtpOutOfBandMessage.h"

BdtpOutOfBandMessage::BdtpOutOfBandMessage(int sequenceNumber, int commandCode,
                                           const uint8_t* payload, int count)
    : BdtpPacket(kOutOfBandMessage, sequenceNumber, kAddress, kAddress, commandCode, payload,
                 count) {}

BdtpOutOfBandMessage* BdtpOutOfBandMessage::createUidMessage(int sequenceNumber,
                                                             const Uid& unitId) {
  // The base constructor copies these bytes into the packet, so a stack buffer is enough.
  uint8_t payload[Uid::kSize];
  unitId.toBytes(payload);
  return new BdtpOutOfBandMessage(sequenceNumber, kUnitId, payload, Uid::kSize);
}
