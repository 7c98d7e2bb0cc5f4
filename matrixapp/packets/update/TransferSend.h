// A block of a transfer (0x06, device-link form, 7 + n bytes): byte 4
// transfer type, 5-6 block, then n data bytes. The data are structured as
// [count of bytes after this one, ScpCode, sector high, sector low,
// payload...]; a pod asks for its next sector with SCP code SECTOR_DONE.
// When the data hold more than 2 bytes, the block is the sector of data
// bytes 2-3 (a byte 3 that is missing counts as 0).
#pragma once

#include <vector>

#include "matrixapp/packets/Packet.h"

class TransferSend : public Packet {
 public:
  static constexpr uint8_t kCommand = 0x06;
  static constexpr size_t kFixedSize = 7;
  static constexpr size_t kMaxData = 255 - kFixedSize;

  // Data beyond kMaxData are left out (a line under switch 1).
  TransferSend(int32_t transferType, uint16_t block, std::vector<uint8_t> data);
  // From `size` (at least 4) received bytes: the data are the bytes after
  // byte 6, none when fewer were received.
  TransferSend(const uint8_t* bytes, size_t size);

  int32_t transferType() const { return transferType_; }
  uint16_t block() const { return block_; }
  const std::vector<uint8_t>& data() const { return data_; }
  // Data byte 1, or -1 when there is none.
  int32_t scpCode() const { return data_.size() > 1 ? data_[1] : -1; }

  size_t getSize() const override { return kFixedSize + data_.size(); }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTypeOffset = 4;

  void takeBlockFromData();

  int32_t transferType_ = 0;
  uint16_t block_ = 0;
  std::vector<uint8_t> data_;
};

// Goes to the update coordinator when it came in on a server-side port (a
// pod's sector requests during its update); from anywhere else it is
// dropped, as it may move the update cycle on.
class TransferSendZor : public TransferSend {
 public:
  using TransferSend::TransferSend;
  int process() override;
};
