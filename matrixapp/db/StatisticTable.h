// One counter per statistic type in the statistics region of the flash
// area (0x6FFC00..0x6FFFFF, 255 slots of 4 bytes), indexed by type.
//
// The region lies inside the rights region, so the two tables share it by
// rule: whichever uses it first keeps it. While the rights table (the host)
// has slots in it, this table scans nothing and refuses every write; once
// this table writes there, or finds records there at start-up, the host
// appends nothing at or above the region's start.
//
// No lock of its own: PersistDB serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "matrixapp/db/AbstractTable.h"
#include "matrixapp/db/StatisticRecord.h"

class StatisticTable : public AbstractTable {
 public:
  static constexpr uint32_t START = 0x6FFC00;
  static constexpr uint32_t LIMIT = 0x6FFFFF;

  // `host` is the table whose region holds this one.
  explicit StatisticTable(AbstractTable& host);

  // The start-up scan; run after the host's.
  void init();

  // Adds a record of `type` with count 0.
  bool create(uint32_t type);
  // False when no record has that type.
  bool remove(uint32_t type);
  // The type's count, 0 when there is none.
  uint16_t getStatistics(uint32_t type) const;
  // Writes the type's record again; false when there is none.
  bool storeStatistic(uint32_t type);
  // Sets and writes the type's count (one write); false when there is none.
  bool setStatistic(uint32_t type, uint16_t count);
  // Empties the table and erases the used part of the region.
  bool reset();

  size_t size() const { return index_.size(); }

 private:
  // False (reported) while the host has slots in the region; otherwise
  // keeps the host out of it from now on.
  bool claimRegion();
  void admit(uint32_t address, const uint8_t* image);

  AbstractTable& host_;
  std::map<uint32_t, std::unique_ptr<StatisticRecord>> index_;
};
