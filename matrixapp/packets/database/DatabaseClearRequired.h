// Whether a table has room (0x6F, 25 bytes): the table (20, DatabaseType)
// and a record count (21-24, big-endian).
#pragma once

#include "matrixapp/packets/UidPacket.h"

class DatabaseClearRequired : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x6F;
  static constexpr size_t kSize = 25;

  DatabaseClearRequired(const Uid& destination, int32_t table, uint32_t records);
  // From `size` (at least 4) received bytes.
  DatabaseClearRequired(const uint8_t* bytes, size_t size);

  int32_t table() const { return table_; }
  uint32_t records() const { return records_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTableOffset = 20;
  static constexpr size_t kRecordsOffset = 21;
  int32_t table_ = 0;
  uint32_t records_ = 0;
};

// Answers USER_CLEAR_REQUIRED for the user table and RIGHTS_CLEAR_REQUIRED
// for any other: true when `records` do not fit in the free slots left.
class DatabaseClearRequiredZor : public DatabaseClearRequired {
 public:
  using DatabaseClearRequired::DatabaseClearRequired;
  int process() override;
};
