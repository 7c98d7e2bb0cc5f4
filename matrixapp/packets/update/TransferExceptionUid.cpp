/*
 * Builds, reads, writes and prints the 24-byte exception packet that carries a source and a
 * destination Uid. The Uids take bytes 4-19 between header and fields, so the fields sit 16 bytes
 * later than in the form without Uids.
 */
#include "matrixapp/packets/update/TransferExceptionUid.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/TransferFields.h"

TransferExceptionUid::TransferExceptionUid(const Uid& destination, int32_t transferType,
                                           uint16_t block, int32_t exceptionCode)
    : UidPacket(kDeviceLinkAddress, kCommand),
      transferType_(transferType),
      block_(block),
      exceptionCode_(exceptionCode) {
  setLength(kSize);
  setUids(destination);
}

TransferExceptionUid::TransferExceptionUid(const uint8_t* bytes, size_t size)
    : transferType_(receivedByte(bytes, size, kTypeOffset)),
      block_(transfer_fields::receivedBlock(bytes, size, kTypeOffset + 1)),
      exceptionCode_(receivedByte(bytes, size, kCodeOffset)) {
  // This parse takes the size as well, because a packet of the permitted minimum of 4 bytes ends
  // before the Uids.
  parseHeaderAndUids(bytes, size);
}

void TransferExceptionUid::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  transfer_fields::writeTypeAndBlock(out + kTypeOffset, transferType_, block_);
  out[kCodeOffset] = static_cast<uint8_t>(exceptionCode_);
}

void TransferExceptionUid::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " TransferExceptionUid       : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    // printType leaves its bracket open, so the next text has to begin with the closing one.
    transfer_fields::printType(out, transferType_);
    out << "] Block[" << std::dec << block_ << "] Exception["
        << TransferExceptionCode::name(exceptionCode_) << "]";
  }
  out << "\n";
}
