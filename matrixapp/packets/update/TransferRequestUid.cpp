/*
 * Builds, reads, writes and prints the 23-byte block request addressed by Uid. A request to send
 * gets its Uids from setUids, a received one from the packet itself.
 */
#include "matrixapp/packets/update/TransferRequestUid.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/TransferFields.h"

TransferRequestUid::TransferRequestUid(const Uid& destination, int32_t transferType, uint16_t block)
    : UidPacket(kDeviceLinkAddress, kCommand), transferType_(transferType), block_(block) {
  setLength(kSize);
  setUids(destination);
}

TransferRequestUid::TransferRequestUid(const uint8_t* bytes, size_t size)
    : transferType_(receivedByte(bytes, size, kTypeOffset)),
      block_(transfer_fields::receivedBlock(bytes, size, kTypeOffset + 1)) {
  parseHeaderAndUids(bytes, size);
}

void TransferRequestUid::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Fills bytes 20-22, the last three of the packet: block 258 goes out as 1 at byte 21 and 2 at
  // byte 22.
  transfer_fields::writeTypeAndBlock(out + kTypeOffset, transferType_, block_);
}

void TransferRequestUid::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " TransferRequestUid       : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    transfer_fields::printType(out, transferType_);
    out << "] RequestingBlock[" << std::dec << block_ << "]";
  }
  out << "\n";
}
