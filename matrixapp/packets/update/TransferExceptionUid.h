// TransferException addressed by Uid (0xA4, 24 bytes): byte 20 transfer
// type, 21-22 block, 23 exception code.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class TransferExceptionUid : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0xA4;
  static constexpr size_t kSize = 24;

  // From the unit's own Uid to `destination`.
  TransferExceptionUid(const Uid& destination, int32_t transferType, uint16_t block,
                       int32_t exceptionCode);
  // From `size` (at least 4) received bytes.
  TransferExceptionUid(const uint8_t* bytes, size_t size);

  int32_t transferType() const { return transferType_; }
  uint16_t block() const { return block_; }
  int32_t exceptionCode() const { return exceptionCode_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTypeOffset = 20;
  static constexpr size_t kCodeOffset = 23;

  int32_t transferType_ = 0;
  uint16_t block_ = 0;
  int32_t exceptionCode_ = 0;
};

// Nothing to do on receipt.
class TransferExceptionUidZor : public TransferExceptionUid {
 public:
  using TransferExceptionUid::TransferExceptionUid;
  int process() override { return 1; }
};
