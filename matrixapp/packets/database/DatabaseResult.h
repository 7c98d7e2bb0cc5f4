// The answer to a database request (0x61, 22 bytes): the answered purpose
// (20, DatabaseResultPurpose) and the result byte (21): a truth value, or
// for SYNC_STATUS a SyncStatus.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class DatabaseResult : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x61;
  static constexpr size_t kSize = 22;

  DatabaseResult(const Uid& destination, int32_t purpose, uint8_t result);
  // From `size` (at least 4) received bytes.
  DatabaseResult(const uint8_t* bytes, size_t size);

  int32_t purpose() const { return purpose_; }
  uint8_t result() const { return result_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  static constexpr size_t kResultOffset = 21;
  int32_t purpose_ = 0;
  uint8_t result_ = 0;
};

// A result that reaches the factory is only printed.
class DatabaseResultZor : public DatabaseResult {
 public:
  using DatabaseResult::DatabaseResult;
  int process() override { return 1; }
};
