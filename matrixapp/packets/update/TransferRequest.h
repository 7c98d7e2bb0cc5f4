// A device asks for a block (0x05, device-link form, 7 bytes): byte 4
// transfer type, 5-6 the requested block.
#pragma once

#include "matrixapp/packets/Packet.h"

class TransferRequest : public Packet {
 public:
  static constexpr uint8_t kCommand = 0x05;
  static constexpr size_t kSize = 7;

  TransferRequest(int32_t transferType, uint16_t block);
  // From `size` (at least 4) received bytes; a longer packet is read for
  // its fixed fields only.
  TransferRequest(const uint8_t* bytes, size_t size);

  int32_t transferType() const { return transferType_; }
  uint16_t block() const { return block_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTypeOffset = 4;

  int32_t transferType_ = 0;
  uint16_t block_ = 0;
};

// Nothing to do on receipt.
class TransferRequestZor : public TransferRequest {
 public:
  using TransferRequest::TransferRequest;
  int process() override { return 1; }
};
