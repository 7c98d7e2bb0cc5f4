// An application message of the update engine's link (type 0x00, address
// bytes 0x70 0x70): an application packet's command and payload, so the
// content from byte 1 on is the packet itself.
//
// The factories return new messages that the caller owns. Callers pass
// sequence number 0; the device socket puts in the number of the poll that
// carries the message.
#pragma once

#include "matrixapp/base/Uid.h"
#include "matrixapp/update/engine/BdtpPacket.h"

class BdtpApplicationMessage : public BdtpPacket {
 public:
  static constexpr int kAddress = 0x70;
  static constexpr int kControl = 0x45;
  static constexpr int kDeviceEcho = 0x71;
  static constexpr int kTransferSend = 0x06;
  // Transfer control codes of a TransferSend's data.
  static constexpr int kProgramInit = 17;
  static constexpr int kRun = 20;
  static constexpr int kProgramFpgaInit = 26;
  // Data bytes of one sector.
  static constexpr int kSectorSize = 128;

  // Check as BdtpPacket's constructors do.
  BdtpApplicationMessage(int sequenceNumber, int commandCode);
  BdtpApplicationMessage(int sequenceNumber, int commandCode, const uint8_t* payload, int count);

  // Control 0x45: destination (8 bytes), source (8 bytes), purpose.
  static BdtpApplicationMessage* createControl(int sequenceNumber, const Uid& source,
                                               const Uid& destination, int purpose);
  // DeviceEcho 0x71: the unit id (8 bytes) and the value.
  static BdtpApplicationMessage* createDeviceEcho(int sequenceNumber, const Uid& unitId, int value);
  // TransferSend 0x06 with n data bytes (0 to 247) for the caller to fill
  // behind its transfer header [1 FIRMWARE, block 0 0, n].
  static BdtpApplicationMessage* createTransferSend(int sequenceNumber, int n);
  // [1, 0, 0, 1, 26] with fpga, else [1, 0, 0, 1, 17].
  static BdtpApplicationMessage* createProgramInit(int sequenceNumber, bool fpga);
  // [1, 0, 0, 1, 20].
  static BdtpApplicationMessage* createRun(int sequenceNumber);
  // [1, 0, 0, 131, scpCode, sector high, sector low, 128 bytes of data].
  static BdtpApplicationMessage* createSector(int sequenceNumber, int sector, const uint8_t* data,
                                              int scpCode);

 private:
  // A TransferSend whose n data bytes are copied from `data`.
  static BdtpApplicationMessage* createTransferData(int sequenceNumber, const uint8_t* data, int n);
};
