/*
 * Builds, reads, writes and prints the 7-byte request for one block of a transfer, in its
 * device-link form; the block number travels high byte first.
 */
#include "matrixapp/packets/update/TransferRequest.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/TransferFields.h"

TransferRequest::TransferRequest(int32_t transferType, uint16_t block)
    : Packet(kDeviceLinkAddress, kCommand), transferType_(transferType), block_(block) {
  setLength(kSize);
}

TransferRequest::TransferRequest(const uint8_t* bytes, size_t size)
    : transferType_(receivedByte(bytes, size, kTypeOffset)),
      block_(transfer_fields::receivedBlock(bytes, size, kTypeOffset + 1)) {
  parseHeader(bytes);
}

void TransferRequest::byteize(uint8_t* out) const {
  writeHeader(out);
  transfer_fields::writeTypeAndBlock(out + kTypeOffset, transferType_, block_);
}

void TransferRequest::print(std::ostream& out, uint32_t mask) const {
  // Without a prefix nothing more is printed, not even the line end.
  if (!printPrefix(out, mask, " TransferRequest       : ")) return;
  if (mask & PacketPrintMask::INFO) {
    transfer_fields::printType(out, transferType_);
    // std::dec is set because the caller's stream may still be in hexadecimal, which would turn
    // block 16 into 10.
    out << "] RequestingBlock[" << std::dec << block_ << "]";
  }
  out << "\n";
}
