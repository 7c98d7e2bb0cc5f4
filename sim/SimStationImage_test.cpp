// Station update files as the simulated loader checks them: the CRC's
// published check value, the file layout, and the file found again in the
// padded sectors a loader stores.
#include "sim/SimStationImage.h"

#include <gtest/gtest.h>

namespace sim_station_image_test {
namespace {

using sim::Bytes;

TEST(StationImage, CrcIsXmodemsCheckValue) {
  const std::string digits = "123456789";
  EXPECT_EQ(sim::crc16Xmodem(Bytes(digits.begin(), digits.end()), digits.size()), 0x31C3);
  EXPECT_EQ(sim::crc16Xmodem({}, 0), 0);
}

TEST(StationImage, FileCarriesTheSignatureAt512AndItsCrcLowByteFirst) {
  const Bytes file = sim::stationUpdateFile(700, 5);
  ASSERT_EQ(file.size(), 700u);
  const Bytes magicAndSkipped = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 524), magicAndSkipped);
  EXPECT_EQ(std::string(file.begin() + 524, file.begin() + 532), std::string("CORVANE\0", 8));
  EXPECT_EQ(std::string(file.begin() + 532, file.begin() + 535), "QVT");
  const uint16_t crc = sim::crc16Xmodem(file, 698);
  EXPECT_EQ(file[698], crc & 0xFF);
  EXPECT_EQ(file[699], crc >> 8);
  EXPECT_TRUE(sim::hasValidCrc(file));
  Bytes damaged = file;
  damaged[3] ^= 1;
  EXPECT_FALSE(sim::hasValidCrc(damaged));
}

TEST(StationImage, FileIsFoundInItsPaddedSectors) {
  for (size_t size : {574u, 640u, 700u, 1025u}) {
    const Bytes file = sim::stationUpdateFile(size, static_cast<uint8_t>(size));
    Bytes sectors = file;
    sectors.resize((size + 127) / 128 * 128, 0xFF);
    EXPECT_EQ(sim::fileFromSectors(sectors), file) << size;
    sectors[7] ^= 0x40;
    EXPECT_FALSE(sim::fileFromSectors(sectors)) << size;
  }
}

}  // namespace
}  // namespace sim_station_image_test
