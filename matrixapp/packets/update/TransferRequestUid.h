// TransferRequest addressed by Uid (0xA5, 23 bytes): byte 20 transfer
// type, 21-22 the requested block.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class TransferRequestUid : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0xA5;
  static constexpr size_t kSize = 23;

  // From the unit's own Uid to `destination`.
  TransferRequestUid(const Uid& destination, int32_t transferType, uint16_t block);
  // From `size` (at least 4) received bytes.
  TransferRequestUid(const uint8_t* bytes, size_t size);

  int32_t transferType() const { return transferType_; }
  uint16_t block() const { return block_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTypeOffset = 20;

  int32_t transferType_ = 0;
  uint16_t block_ = 0;
};

// Nothing to do on receipt.
class TransferRequestUidZor : public TransferRequestUid {
 public:
  using TransferRequestUid::TransferRequestUid;
  int process() override { return 1; }
};
