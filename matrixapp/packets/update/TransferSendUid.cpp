/*
 * Carries one block of transfer data addressed by Uid, with a data part of variable length after
 * the 23 fixed bytes. The block number is kept as given or received and is not taken from the
 * data, unlike in TransferSend.
 */
#include "matrixapp/packets/update/TransferSendUid.h"

#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/TransferFields.h"

TransferSendUid::TransferSendUid(const Uid& destination, int32_t transferType, uint16_t block,
                                 std::vector<uint8_t> data)
    : UidPacket(kDeviceLinkAddress, kCommand),
      transferType_(transferType),
      block_(block),
      data_(std::move(data)) {
  if (data_.size() > kMaxData) {
    DIAG_IF(CRITICAL_ERRORS) << " TransferSendUid::TransferSendUid() - Error size " << data_.size()
                             << " out of bounds";
    data_.resize(kMaxData);
  }
  // Set after the cut, since getSize depends on the stored data: 300 bytes are cut to 232, which
  // gives a length of 255.
  setLength(getSize());
  setUids(destination);
}

TransferSendUid::TransferSendUid(const uint8_t* bytes, size_t size)
    : transferType_(receivedByte(bytes, size, kTypeOffset)),
      block_(transfer_fields::receivedBlock(bytes, size, kTypeOffset + 1)) {
  parseHeaderAndUids(bytes, size);
  // The test keeps the range valid: with fewer than 23 bytes its start would lie beyond its end.
  if (size > kFixedSize) data_.assign(bytes + kFixedSize, bytes + size);
}

void TransferSendUid::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  transfer_fields::writeTypeAndBlock(out + kTypeOffset, transferType_, block_);
  std::copy(data_.begin(), data_.end(), out + kFixedSize);
}

void TransferSendUid::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " TransferSendUid       : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    transfer_fields::printType(out, transferType_);
    out << "] Block[" << std::dec << block_ << "] Data (0x)[" << std::hex << std::uppercase
        << std::setfill('0');
    // The width applies to one output only and is set again for each byte; unsigned{} makes the
    // stream print a number, not a character.
    for (uint8_t byte : data_) out << std::setw(2) << unsigned{byte};
    out << std::dec << std::setfill(' ') << "]";
  }
  out << "\n";
}
