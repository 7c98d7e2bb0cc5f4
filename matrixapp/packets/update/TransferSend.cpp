/*
 * Carries one block of transfer data in either direction and passes received ones on to the update
 * coordinator. Both constructors store the data first and then let the sector number inside them
 * replace the block number, so the two agree in byteize and print. On receipt, process checks the
 * arrival port before anything reaches the coordinator.
 */
#include "matrixapp/packets/update/TransferSend.h"

#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/update/TransferFields.h"
#include "matrixapp/packets/update/UpdateActions.h"

TransferSend::TransferSend(int32_t transferType, uint16_t block, std::vector<uint8_t> data)
    : Packet(kDeviceLinkAddress, kCommand),
      transferType_(transferType),
      block_(block),
      data_(std::move(data)) {
  if (data_.size() > kMaxData) {
    DIAG_IF(CRITICAL_ERRORS) << " TransferSend::TransferSend() - Error size " << data_.size()
                             << " out of bounds";
    data_.resize(kMaxData);
  }
  takeBlockFromData();
  // This must follow the cut to kMaxData (248), as getSize counts the stored data; the length then
  // stays within 255, the largest value one byte holds.
  setLength(getSize());
}

TransferSend::TransferSend(const uint8_t* bytes, size_t size)
    : transferType_(receivedByte(bytes, size, kTypeOffset)),
      block_(transfer_fields::receivedBlock(bytes, size, kTypeOffset + 1)) {
  parseHeader(bytes);
  if (size > kFixedSize) data_.assign(bytes + kFixedSize, bytes + size);
  takeBlockFromData();
}

void TransferSend::takeBlockFromData() {
  // Data of 4, 19, 1, 2 give block 1 * 256 + 2 = 258, whatever was passed or received as the
  // block. With two bytes or fewer the block stays as it was.
  if (data_.size() > 2) block_ = transfer_fields::receivedBlock(data_.data(), data_.size(), 2);
}

void TransferSend::byteize(uint8_t* out) const {
  writeHeader(out);
  transfer_fields::writeTypeAndBlock(out + kTypeOffset, transferType_, block_);
  std::copy(data_.begin(), data_.end(), out + kFixedSize);
}

void TransferSend::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " TransferSend       : ")) return;
  if (mask & PacketPrintMask::INFO) {
    transfer_fields::printType(out, transferType_);
    out << "] Size [" << std::dec << data_.size() << "] ";
    // ScpCode::name brings the closing bracket, so none is added here.
    if (data_.size() >= 2) out << "SCP [" << ScpCode::name(data_[1]);
    if (data_.size() > 2) out << " Block No.[" << block_ << "]";
    if (data_.size() > 4) {
      out << " Data (0x)[" << std::hex << std::uppercase << std::setfill('0');
      for (uint8_t byte : data_) out << std::setw(2) << unsigned{byte} << " ";
      out << std::dec << std::setfill(' ') << "]";
    }
  }
  out << "\n";
}

int TransferSendZor::process() {
  if (!DynamicDB::instance().isCipSidePort(port())) {
    DIAG_IF(CRITICAL_ERRORS) << "TransferSendZor::process() - not from a pod's port, dropped: "
                             << port();
    return 0;
  }
  return handOverToUpdates(*this, "TransferSendZor") ? 1 : 0;
}
