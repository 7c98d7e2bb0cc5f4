/*
 * Checks reading, writing and erasing through the installed handler against the flash held by a
 * FlashTestUnit. Tests set up contents with poke, inject faults, and then compare the stored bytes
 * and the number of writes with what the handler reported. The erase tests put marker bytes around
 * or inside the range to show exactly which bytes were changed.
 */
#include "matrixapp/db/FlashHandler.h"

#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/testing/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

class FlashHandlerTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so unit has to stay ahead of flash, which looks up the
  // installed handler.
  FlashTestUnit unit;
  FlashHandler& flash = FlashHandler::instance();
};

TEST_F(FlashHandlerTest, WritesReplaceBytesAndReadsReturnThem) {
  // The vector starts as zeros, so the 0xFF bytes expected below must come from the read.
  Bytes blank(4);
  ASSERT_TRUE(flash.read(0x600000, blank.data(), blank.size()));
  EXPECT_EQ(blank, Bytes(4, 0xFF));

  const Bytes data = {0x00, 0x12, 0xFF, 0x80};
  ASSERT_TRUE(flash.write(0x6FFFFC, data.data(), data.size()));
  Bytes back(4);
  ASSERT_TRUE(flash.read(0x6FFFFC, back.data(), back.size()));
  EXPECT_EQ(back, data);
  EXPECT_EQ(unit.bytes(0x6FFFFC, 4), data);
}

TEST_F(FlashHandlerTest, FailedOrShortTransfersAreFailures) {
  Bytes data(8, 0x11);
  unit.failWrites(0, 1);
  EXPECT_FALSE(flash.write(0x600000, data.data(), data.size()));
  unit.shortWrite(0, 3);
  EXPECT_FALSE(flash.write(0x600000, data.data(), data.size()));
  unit.shortRead(0, 3);
  EXPECT_FALSE(flash.read(0x600000, data.data(), data.size()));
  unit.failReads(0, 1);
  EXPECT_FALSE(flash.read(0x600000, data.data(), data.size()));
  unit.failOpens(0, 1);
  EXPECT_FALSE(flash.read(0x600000, data.data(), data.size()));
  unit.clearFaults();
  // Every failed access closed the device again: the next one works.
  EXPECT_TRUE(flash.write(0x600000, data.data(), data.size()));
  EXPECT_TRUE(flash.read(0x600000, data.data(), data.size()));
}

TEST_F(FlashHandlerTest, EraseRefusesRangesOutsideTheTableArea) {
  // One byte below the area's start here, and one byte past its end in the next call.
  EXPECT_FALSE(flash.eraseFlash(0x5FFFFF, 0x600010));
  EXPECT_FALSE(flash.eraseFlash(0x7FFFF0, 0x800001));
  EXPECT_EQ(unit.flashWrites(), 0u);
}

TEST_F(FlashHandlerTest, EraseOfTheWholeAreaWritesEightPieces) {
  unit.poke(0x600000, {0x12, 0x34, 0x56, 0x78});
  unit.poke(0x7FFFFF, {0x00});
  ASSERT_TRUE(flash.eraseFlash(0x600000, 0x800000));
  // 0x200000 bytes in pieces of 0x40000 make 8 writes with no left-over.
  EXPECT_EQ(unit.flashWrites(), 8u);
  EXPECT_EQ(unit.bytes(0x600000, 0x200000), Bytes(0x200000, 0xFF));
}

TEST_F(FlashHandlerTest, SmallAndUnevenErasesCoverExactlyTheirRange) {
  // The 0x32 zero bytes cover the 0x30 erased ones plus one on each side, which must survive.
  unit.poke(0x6067FF, Bytes(0x32, 0x00));
  ASSERT_TRUE(flash.eraseFlash(0x606800, 0x606830));
  EXPECT_EQ(unit.flashWrites(), 1u);
  Bytes expected(0x32, 0xFF);
  expected.front() = 0x00;
  expected.back() = 0x00;
  EXPECT_EQ(unit.bytes(0x6067FF, 0x32), expected);

  unit.poke(0x600000, Bytes(0x40000 + 0x11, 0x00));
  ASSERT_TRUE(flash.eraseFlash(0x600001, 0x600001 + 0x40000 + 0x0F));
  // The count includes the small erase above: one write there, then 0x0F left-over bytes and one
  // full piece here.
  EXPECT_EQ(unit.flashWrites(), 3u);
  Bytes afterUneven(0x40000 + 0x11, 0xFF);
  afterUneven.front() = 0x00;
  afterUneven.back() = 0x00;
  EXPECT_EQ(unit.bytes(0x600000, 0x40000 + 0x11), afterUneven);
}

TEST_F(FlashHandlerTest, AFailedPieceFailsTheEraseButTheOthersAreWritten) {
  unit.poke(0x600000, Bytes(16, 0x00));
  unit.failWrites(7, 1);  // pieces go top down: the eighth is at 0x600000
  EXPECT_FALSE(flash.eraseFlash(0x600000, 0x800000));
  EXPECT_EQ(unit.bytes(0x600000, 16), Bytes(16, 0x00));
  // 0x640000 is the second lowest piece, written just before the one that fails.
  EXPECT_EQ(unit.bytes(0x640000, 16), Bytes(16, 0xFF));
}

}  // namespace
