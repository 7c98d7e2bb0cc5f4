// A link-management message of the update engine's link (type 0xC0,
// address bytes 0x70 0x70): command 4 asks the switch for its unit id,
// command 5 carries one.
#pragma once

#include "matrixapp/base/Uid.h"
#include "matrixapp/update/engine/BdtpPacket.h"

class BdtpOutOfBandMessage : public BdtpPacket {
 public:
  static constexpr int kUnitIdQuery = 4;
  static constexpr int kUnitId = 5;
  static constexpr int kAddress = 0x70;

  // Checks as BdtpPacket's constructors do.
  BdtpOutOfBandMessage(int sequenceNumber, int commandCode, const uint8_t* payload, int count);

  // A new message with command 5 and the 8 bytes of `unitId`; the caller
  // owns it.
  static BdtpOutOfBandMessage* createUidMessage(int sequenceNumber, const Uid& unitId);
};
