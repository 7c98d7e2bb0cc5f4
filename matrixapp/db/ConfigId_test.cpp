/*
 * Checks that the 8-byte wire form, the printed form and the equality test of ConfigId agree with
 * each other.
 */
#include "matrixapp/db/ConfigId.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(ConfigId, TagBytesAndPrintedForm) {
  ConfigId id(0x0A, 0x1B, 0x2C);
  uint8_t wire[8];
  id.toBytes(wire);
  const uint8_t expected[8] = {0x01, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0xAA, 0xA0};
  EXPECT_TRUE(std::equal(wire, wire + 8, expected));

  std::ostringstream out;
  // In a stream left in hex, 42 would come out as 2a.
  out << id << ' ' << 42;
  EXPECT_EQ(out.str(), "[0x01:0x00:0x00:0A1B2C:0xAA:0xA0] 42");
  EXPECT_EQ(ConfigId::fromBytes(expected), id);
}

TEST(ConfigId, EveryByteCounts) {
  const ConfigId id(0x0A, 0x1B, 0x2C);
  uint8_t wire[8];
  id.toBytes(wire);
  for (int i = 0; i < 8; ++i) {
    uint8_t changed[8];
    std::copy(wire, wire + 8, changed);
    // Flipping one bit alters the byte whatever its value.
    changed[i] ^= 0x01;
    EXPECT_NE(ConfigId::fromBytes(changed), id) << "byte " << i;
  }
}
