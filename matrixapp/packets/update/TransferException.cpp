/*
 * Builds, reads, writes and prints the 8-byte exception packet in its device-link form. Both
 * constructors fill the same three fields, and byteize puts them at the offsets the receiving
 * constructor reads them from.
 */
#include "matrixapp/packets/update/TransferException.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/TransferFields.h"

TransferException::TransferException(int32_t transferType, uint16_t block, int32_t exceptionCode)
    : Packet(kDeviceLinkAddress, kCommand),
      transferType_(transferType),
      block_(block),
      exceptionCode_(exceptionCode) {
  setLength(kSize);
}

// parseHeader gets no size, so the caller must guarantee the 4 header bytes; the later fields are
// read against `size` and may be missing.
TransferException::TransferException(const uint8_t* bytes, size_t size)
    : transferType_(receivedByte(bytes, size, kTypeOffset)),
      block_(transfer_fields::receivedBlock(bytes, size, kTypeOffset + 1)),
      exceptionCode_(receivedByte(bytes, size, kCodeOffset)) {
  parseHeader(bytes);
}

void TransferException::byteize(uint8_t* out) const {
  writeHeader(out);
  transfer_fields::writeTypeAndBlock(out + kTypeOffset, transferType_, block_);
  // Only the low byte is sent: a code of 256 would go out as 0, which is COMPLETE.
  out[kCodeOffset] = static_cast<uint8_t>(exceptionCode_);
}

void TransferException::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " TransferException       : ")) return;
  if (mask & PacketPrintMask::INFO) {
    transfer_fields::printType(out, transferType_);
    out << "] Block[" << std::dec << block_ << "] Exception["
        << TransferExceptionCode::name(exceptionCode_) << "]";
  }
  out << "\n";
}
