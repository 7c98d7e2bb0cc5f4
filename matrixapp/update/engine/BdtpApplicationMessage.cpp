/*
 * Builds the application messages of the link. The control, echo and transfer factories lay out a
 * payload in a local array and hand it to the payload constructor. Program init, run and sector
 * messages go through createTransferData(), which lets createTransferSend() write the transfer
 * header and then fills in the data behind it.
 */
#include "matrixapp/update/engine/BdtpApplicationMessage.h"

#include <cstring>
#include <memory>

#include "lib/lang/Exception.h"

namespace {

constexpr uint8_t kFirmwareTransfer = 1;
// Transfer type, block number (2 bytes), data count.
constexpr int kTransferHeaderLength = 4;
// Control code and sector number in front of a sector's data.
constexpr int kSectorHeaderLength = 3;

}  // namespace

BdtpApplicationMessage::BdtpApplicationMessage(int sequenceNumber, int commandCode)
    : BdtpPacket(kApplicationMessage, sequenceNumber, kAddress, kAddress, commandCode) {}

BdtpApplicationMessage::BdtpApplicationMessage(int sequenceNumber, int commandCode,
                                               const uint8_t* payload, int count)
    : BdtpPacket(kApplicationMessage, sequenceNumber, kAddress, kAddress, commandCode, payload,
                 count) {}

BdtpApplicationMessage* BdtpApplicationMessage::createControl(int sequenceNumber, const Uid& source,
                                                              const Uid& destination, int purpose) {
  // The destination goes first although source is the earlier parameter. With 8-byte ids the
  // purpose is byte 16 of 17, counted from 0.
  uint8_t payload[2 * Uid::kSize + 1];
  destination.toBytes(payload);
  source.toBytes(payload + Uid::kSize);
  payload[2 * Uid::kSize] = static_cast<uint8_t>(purpose);
  return new BdtpApplicationMessage(sequenceNumber, kControl, payload, sizeof payload);
}

BdtpApplicationMessage* BdtpApplicationMessage::createDeviceEcho(int sequenceNumber,
                                                                 const Uid& unitId, int value) {
  uint8_t payload[Uid::kSize + 1];
  unitId.toBytes(payload);
  payload[Uid::kSize] = static_cast<uint8_t>(value);
  return new BdtpApplicationMessage(sequenceNumber, kDeviceEcho, payload, sizeof payload);
}

BdtpApplicationMessage* BdtpApplicationMessage::createTransferSend(int sequenceNumber, int n) {
  // n itself first: a negative n must not pass as a small payload.
  checkPayloadDataSize(n);
  // Bytes after the header start as zero, so a caller that fills nothing in sends zeros. With n =
  // 128 the payload is 132 bytes long.
  uint8_t payload[kMaxPayloadDataSize] = {kFirmwareTransfer, 0, 0, static_cast<uint8_t>(n)};
  return new BdtpApplicationMessage(sequenceNumber, kTransferSend, payload,
                                    n + kTransferHeaderLength);
}

BdtpApplicationMessage* BdtpApplicationMessage::createTransferData(int sequenceNumber,
                                                                   const uint8_t* data, int n) {
  // Held by unique_ptr so the message is freed if setPayloadData() throws; release() then passes
  // it to the caller.
  std::unique_ptr<BdtpApplicationMessage> message(createTransferSend(sequenceNumber, n));
  message->setPayloadData(data, kTransferHeaderLength, n);
  return message.release();
}

BdtpApplicationMessage* BdtpApplicationMessage::createProgramInit(int sequenceNumber, bool fpga) {
  const uint8_t code = fpga ? kProgramFpgaInit : kProgramInit;
  return createTransferData(sequenceNumber, &code, 1);
}

BdtpApplicationMessage* BdtpApplicationMessage::createRun(int sequenceNumber) {
  const uint8_t code = kRun;
  return createTransferData(sequenceNumber, &code, 1);
}

BdtpApplicationMessage* BdtpApplicationMessage::createSector(int sequenceNumber, int sector,
                                                             const uint8_t* data, int scpCode) {
  if (data == nullptr)
    throw new classlib::NullPointerException("BdtpApplicationMessage::createSector");
  // Three header bytes and 128 of data make 131. The sector number goes high byte first, so 300 is
  // sent as 1, 44. Only its low 16 bits are kept: 65536 would be sent as 0.
  uint8_t block[kSectorHeaderLength + kSectorSize] = {static_cast<uint8_t>(scpCode),
                                                      static_cast<uint8_t>(sector >> 8),
                                                      static_cast<uint8_t>(sector)};
  // Reads 128 bytes whatever the caller has, so a shorter last block must be padded before the
  // call.
  std::memcpy(block + kSectorHeaderLength, data, kSectorSize);
  return createTransferData(sequenceNumber, block, sizeof block);
}
