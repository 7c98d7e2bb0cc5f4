// The result of a system request (0x81, 22 bytes): the request's purpose
// (20) and whether it succeeded (21, any non-zero byte counts as true). The
// switch answers dismissals and user-settings changes with it.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class SystemResult : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x81;
  static constexpr size_t kSize = 22;

  SystemResult(const Uid& destination, uint32_t purpose, bool result);
  // From `size` (at least 4) received bytes.
  SystemResult(const uint8_t* bytes, size_t size);

  uint32_t purpose() const { return purpose_; }
  bool result() const { return result_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  static constexpr size_t kResultOffset = 21;
  uint32_t purpose_ = 0;
  bool result_ = false;
};

class SystemResultZor : public SystemResult {
 public:
  using SystemResult::SystemResult;
  int process() override { return 1; }
};
