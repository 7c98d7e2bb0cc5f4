// TransferSend addressed by Uid (0xA6, 23 + n bytes): byte 20 transfer
// type, 21-22 block (always the one sent), then n data bytes.
#pragma once

#include <vector>

#include "matrixapp/packets/UidPacket.h"

class TransferSendUid : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0xA6;
  static constexpr size_t kFixedSize = 23;
  static constexpr size_t kMaxData = 255 - kFixedSize;

  // From the unit's own Uid to `destination`; data beyond kMaxData are left
  // out (a line under switch 1).
  TransferSendUid(const Uid& destination, int32_t transferType, uint16_t block,
                  std::vector<uint8_t> data);
  // From `size` (at least 4) received bytes: the data are the bytes after
  // byte 22, none when fewer were received.
  TransferSendUid(const uint8_t* bytes, size_t size);

  int32_t transferType() const { return transferType_; }
  uint16_t block() const { return block_; }
  const std::vector<uint8_t>& data() const { return data_; }

  size_t getSize() const override { return kFixedSize + data_.size(); }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTypeOffset = 20;

  int32_t transferType_ = 0;
  uint16_t block_ = 0;
  std::vector<uint8_t> data_;
};

// Nothing to do on receipt.
class TransferSendUidZor : public TransferSendUid {
 public:
  using TransferSendUid::TransferSendUid;
  int process() override { return 1; }
};
