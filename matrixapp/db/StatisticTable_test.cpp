/*
 * Exercises the statistics table on a test flash unit, next to a bare host table whose region
 * surrounds it. The host's scan runs before the statistics scan, because the second depends on
 * where the host's slots end. Besides return values, the tests compare raw flash bytes, which pins
 * down the slot layout and shows that a refused write changed nothing.
 */
#include "matrixapp/db/StatisticTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/testing/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stands for the rights table whose region holds the statistics region.
class HostTable : public AbstractTable {
 public:
  HostTable() : AbstractTable({0x608000, 0x7FFBFF, 24}, kTexts) {}
  void init() {
    scanRegion([](uint32_t, const uint8_t*) {});
  }
  bool append(uint32_t& address) { return takeAppendSlot(address); }
  // Appends slots until the next one would start at or above `address`.
  void fillBelow(uint32_t address) {
    // The slot's address is dropped, since only the advance of nextFree() matters. A refused
    // append also ends the loop, so a bound beyond the host's region fills it as far as the table
    // allows.
    uint32_t slot = 0;
    while (nextFree() + 24 <= address && append(slot)) {
    }
  }

 private:
  static constexpr TableTexts kTexts = {"end", false, "read failed", false, "reclaim", "no space"};
};
// Before C++17 a static constexpr member that is odr-used needs this definition outside the class.
constexpr TableTexts HostTable::kTexts;

class StatisticTableTest : public ::testing::Test {
 protected:
  // Declared before the host, so it is constructed first and destroyed last.
  FlashTestUnit unit;
  HostTable host;
};

TEST_F(StatisticTableTest, ErasedRegionHas255SlotsAndThe256thCreateFails) {
  host.init();
  StatisticTable table(host);
  table.init();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.remainingSlots(), 255u);
  EXPECT_EQ(table.getStatistics(7), 0);
  for (uint32_t type = 0; type < 255; ++type) ASSERT_TRUE(table.create(type)) << type;
  EXPECT_FALSE(table.create(255));
  // Type 0xFE lies in slot 254, at 0x6FFC00 + 254 * 4 = 0x6FFFF8; the four bytes after it belong
  // to no slot and stay erased.
  EXPECT_EQ(unit.bytes(0x6FFFF8, 8), (Bytes{0xFE, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(StatisticTableTest, CountsAreStoredLittleEndianAndSurviveARestart) {
  host.init();
  {
    StatisticTable table(host);
    table.init();
    ASSERT_TRUE(table.create(3));
    ASSERT_TRUE(table.create(9));
    ASSERT_TRUE(table.setStatistic(9, 0x1234));
    EXPECT_FALSE(table.setStatistic(5, 1));
    ASSERT_TRUE(table.remove(3));
    EXPECT_FALSE(table.remove(3));
  }
  // Removal turned the fourth byte of type 3's slot from 0xFF to 0x01, while type 9 took its count
  // in place, low byte first.
  EXPECT_EQ(unit.bytes(0x6FFC00, 8), (Bytes{0x03, 0x00, 0x00, 0x01, 0x09, 0x34, 0x12, 0xFF}));
  StatisticTable again(host);
  again.init();
  EXPECT_EQ(again.getStatistics(9), 0x1234);
  EXPECT_EQ(again.deletedList(), std::vector<uint32_t>{0x6FFC00});
}

TEST_F(StatisticTableTest, ARecordThatWouldReadAsTheEndMarkerIsRefused) {
  host.init();
  StatisticTable table(host);
  table.init();
  ASSERT_TRUE(table.create(0xFF));
  // Type 0xFF, count 0xFFFF and a live marker of 0xFF would give four 0xFF bytes, the same as an
  // erased slot.
  EXPECT_FALSE(table.setStatistic(0xFF, 0xFFFF));
  EXPECT_EQ(table.getStatistics(0xFF), 0);
  EXPECT_EQ(unit.bytes(0x6FFC00, 4), (Bytes{0xFF, 0x00, 0x00, 0xFF}));
}

TEST_F(StatisticTableTest, StatisticsInUseKeepTheHostFromAppendingIntoTheRegion) {
  host.init();
  // Stops with nextFree() at 0x6FFBF0: the next 24-byte slot would run to 0x6FFC07, across the
  // start of the region.
  host.fillBelow(0x6FFC00);
  StatisticTable table(host);
  table.init();
  ASSERT_TRUE(table.create(1));
  uint32_t slot = 0;
  EXPECT_FALSE(host.append(slot));

  // The same holds after a restart that finds the statistics record.
  HostTable nextHost;
  nextHost.init();
  StatisticTable nextTable(nextHost);
  nextTable.init();
  EXPECT_EQ(nextTable.size(), 1u);
  nextHost.fillBelow(0x800000);
  EXPECT_LE(nextHost.nextFree(), 0x6FFC00u);
}

TEST_F(StatisticTableTest, HostRecordsInTheRegionKeepTheStatisticsTableFromWriting) {
  // A host record overlapping the region: its bytes must not be read as
  // statistics, and no statistics write may touch them.
  Bytes record(24, 0xFF);
  record[0] = 0x01;
  record[1] = 0x00;
  record[2] = 0x02;
  record[3] = 0x00;
  Bytes records;
  for (uint32_t a = 0x608000; a < 0x6FFC08; a += 24)
    records.insert(records.end(), record.begin(), record.end());
  unit.poke(0x608000, records);
  host.init();
  // The last record starts at 0x6FFBF0 and covers the region's first eight bytes, so the next free
  // address is 0x6FFC08.
  ASSERT_GT(host.nextFree(), 0x6FFC00u);
  const Bytes before = unit.bytes(0x6FFC00, 0x400);
  StatisticTable table(host);
  table.init();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_FALSE(table.create(1));
  EXPECT_FALSE(table.reset());
  EXPECT_EQ(unit.bytes(0x6FFC00, 0x400), before);
}

}  // namespace
