#include "matrixapp/db/PersistDB.h"

#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/db/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

class PersistDBTest : public ::testing::Test {
 protected:
  FlashTestUnit unit;
};

TEST_F(PersistDBTest, MagicWordErasesTheWholeAreaInEightPieces) {
  unit.poke(0x600000, {0x12, 0x34, 0x56, 0x78, 0x00});
  unit.poke(0x7FFFFF, {0x00});
  unit.poke(0x5FFFFF, {0x00});
  unit.poke(0x800000, {0x00});
  EXPECT_TRUE(PersistDB::instance().checkMagic());
  EXPECT_EQ(unit.bytes(0x600000, 0x200000), Bytes(0x200000, 0xFF));
  EXPECT_EQ(unit.flashWrites(), 8u);
  EXPECT_EQ(unit.flashBytesWritten(), 0x200000u);
  EXPECT_EQ(unit.bytes(0x5FFFFF, 1), Bytes{0x00});
  EXPECT_EQ(unit.bytes(0x800000, 1), Bytes{0x00});
}

TEST_F(PersistDBTest, AnyOtherWordLeavesTheAreaAlone) {
  for (const Bytes& word : {Bytes{0x12, 0x34, 0x56, 0x79}, Bytes{0x78, 0x56, 0x34, 0x12}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}) {
    unit.poke(0x600000, word);
    EXPECT_FALSE(PersistDB::instance().checkMagic());
    EXPECT_EQ(unit.bytes(0x600000, 4), word);
  }
  unit.failReads(0, 1);
  EXPECT_FALSE(PersistDB::instance().checkMagic());
  EXPECT_EQ(unit.flashWrites(), 0u);
}

}  // namespace
