// The station image check: CRC-16/XMODEM against its published check value
// and against the bitwise form of its definition.
#include "matrixapp/update/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace crc16_test {
namespace {

// The definition bit by bit: polynomial 0x1021, initial 0, most significant
// bit first, no reflection, no final inversion.
uint16_t bitwiseCrc(const std::vector<uint8_t>& bytes) {
  // Byte 0x01 gives 0x0100; seven shifts make it 0x8000, and the eighth drops the top bit and XORs
  // in the polynomial, leaving 0x1021.
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

uint16_t crcOf(const std::vector<uint8_t>& bytes) {
  Crc16 crc;
  crc.update(bytes.data(), static_cast<int>(bytes.size()));
  return crc.getValue();
}

TEST(Crc16Test, NineDigitsGiveTheCheckValue) {
  const char* digits = "123456789";
  Crc16 crc;
  // The length leaves out the terminating zero, which would otherwise be summed as a tenth byte.
  crc.update(reinterpret_cast<const uint8_t*>(digits), static_cast<int>(std::strlen(digits)));
  EXPECT_EQ(crc.getValue(), 0x31C3);
}

TEST(Crc16Test, NothingGivesZeroAndResetStartsOver) {
  Crc16 crc;
  EXPECT_EQ(crc.getValue(), 0);
  // The byte must not be zero: from value 0 a zero byte leaves the CRC at 0, and the reset would
  // prove nothing.
  const uint8_t byte = 0x5A;
  crc.update(&byte, 1);
  EXPECT_NE(crc.getValue(), 0);
  crc.reset();
  EXPECT_EQ(crc.getValue(), 0);
}

TEST(Crc16Test, MatchesTheDefinitionForEveryByteAndInPieces) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // From value 0 a single byte's CRC is its own table entry, so this loop checks all 256 entries.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(crcOf({all[i]}), bitwiseCrc({all[i]})) << i;
  Crc16 pieces;
  pieces.update(all.data(), 100);
  // An empty piece must leave the running value alone.
  pieces.update(all.data() + 100, 0);
  pieces.update(all.data() + 100, 156);
  EXPECT_EQ(pieces.getValue(), bitwiseCrc(all));
}

TEST(Crc16Test, FirstUseFromSeveralThreadsAtOnceAgrees) {
  const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  std::vector<uint16_t> values(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of a vector that is already full size, so no lock is
  // needed.
  for (size_t i = 0; i < values.size(); ++i)
    threads.emplace_back([&values, &digits, i] { values[i] = crcOf(digits); });
  for (std::thread& thread : threads) thread.join();
  for (uint16_t value : values) EXPECT_EQ(value, 0x31C3);
}

}  // namespace
}  // namespace crc16_test
