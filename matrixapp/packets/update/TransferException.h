// Either side of a block transfer reports an exception (0x04, device-link
// form, 8 bytes): byte 4 transfer type, 5-6 block, 7 exception code
// (TransferExceptionCode).
#pragma once

#include "matrixapp/packets/Packet.h"

class TransferException : public Packet {
 public:
  static constexpr uint8_t kCommand = 0x04;
  static constexpr size_t kSize = 8;

  TransferException(int32_t transferType, uint16_t block, int32_t exceptionCode);
  // From `size` (at least 4) received bytes; a longer packet is read for
  // its fixed fields only.
  TransferException(const uint8_t* bytes, size_t size);

  int32_t transferType() const { return transferType_; }
  uint16_t block() const { return block_; }
  int32_t exceptionCode() const { return exceptionCode_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTypeOffset = 4;
  static constexpr size_t kCodeOffset = 7;

  int32_t transferType_ = 0;
  uint16_t block_ = 0;
  int32_t exceptionCode_ = 0;
};

// Nothing to do on receipt.
class TransferExceptionZor : public TransferException {
 public:
  using TransferException::TransferException;
  int process() override { return 1; }
};
