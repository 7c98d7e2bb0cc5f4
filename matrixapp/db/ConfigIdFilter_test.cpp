/*
 * Runs ConfigIdFilter against an EEPROM image whose configuration ID the tests can change. The
 * fixture stores ID 0A 1B 2C, and kTag is the tag expected from it. The tests cover adding,
 * matching and removing the tag, an ID changed between two uses, and an EEPROM that fails to open.
 */
#include "matrixapp/db/ConfigIdFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kTag = {0x01, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0xAA, 0xA0};

// Member order matters: image is built from unit, so unit must be declared before it. The debug
// switches are cleared before and after each test, so a switch set in one does not add output to
// another.
class ConfigIdFilterTest : public testing::Test {
 protected:
  ConfigIdFilterTest() : image(unit) {
    // The three configuration-ID bytes start at offset 2018; they become bytes 3 to 5 of the tag.
    image.poke(2018, {0x0A, 0x1B, 0x2C});
    Debug::instance().clearSwitches();
  }
  ~ConfigIdFilterTest() override { Debug::instance().clearSwitches(); }

  ConfigIdFilter filter;
  platform::TestUnit unit{platform::TestUnit::Setting{"time_scale", "0.1"}};
  EepromTestImage image;
  InstalledObject<EepromHandler> eeprom;
};

Bytes tagged(const Bytes& payload) {
  Bytes out = kTag;
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace

TEST_F(ConfigIdFilterTest, CurrentTagComesFromTheEeprom) {
  EXPECT_TRUE(filter.getConfigId());
  ConfigId id;
  filter.getCurrentConfigId(id);
  EXPECT_EQ(id, ConfigId(0x0A, 0x1B, 0x2C));
}

TEST_F(ConfigIdFilterTest, AddPutsTheTagInFront) {
  const Bytes payload = {0x10, 0x20, 0x30};
  uint16_t count = 3;
  // 8 tag bytes plus 3 payload bytes.
  Bytes buffer(11);
  ASSERT_TRUE(filter.addConfigId(count, payload.data(), buffer.data()));
  EXPECT_EQ(count, 11);
  EXPECT_EQ(buffer, tagged(payload));

  // With no payload the result is the tag alone, and the null pointer is never read.
  count = 0;
  Bytes tagOnly(8);
  ASSERT_TRUE(filter.addConfigId(count, nullptr, tagOnly.data()));
  EXPECT_EQ(count, 8);
  EXPECT_EQ(tagOnly, kTag);

  // 65530 + 8 = 65538 is above 65535; the largest count accepted is 65527.
  count = 65530;  // the tag would not fit the 16-bit count
  EXPECT_FALSE(filter.addConfigId(count, payload.data(), buffer.data()));
  EXPECT_EQ(count, 65530);
}

TEST_F(ConfigIdFilterTest, MatchesOnlyTheWholeTag) {
  const Bytes own = tagged({0x99});
  EXPECT_TRUE(filter.matchesConfigId(own.data(), own.size()));
  EXPECT_TRUE(filter.matchesConfigId(kTag.data(), kTag.size()));
  for (size_t i = 0; i < 8; ++i) {
    // Flips one bit in one byte per round, so a comparison that left out a byte would fail at that
    // index.
    Bytes other = own;
    other[i] ^= 0x01;
    EXPECT_FALSE(filter.matchesConfigId(other.data(), other.size())) << "byte " << i;
  }
  // Shorter than the tag: refused without reading past the datagram.
  const Bytes shortDatagram(kTag.begin(), kTag.begin() + 7);
  EXPECT_FALSE(filter.matchesConfigId(shortDatagram.data(), shortDatagram.size()));
  // The length check comes first, so the null pointer is not read.
  EXPECT_FALSE(filter.matchesConfigId(nullptr, 0));
}

TEST_F(ConfigIdFilterTest, RemoveStripsTheTag) {
  Bytes buffer = tagged({1, 2, 3});
  int32_t count = static_cast<int32_t>(buffer.size());
  ASSERT_TRUE(filter.removeConfigId(count, buffer.data()));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{1, 2, 3}));

  Bytes tagOnly = kTag;
  // Exactly the tag's length is the smallest count accepted and leaves an empty payload.
  count = 8;
  ASSERT_TRUE(filter.removeConfigId(count, tagOnly.data()));
  EXPECT_EQ(count, 0);

  // The message is printed only under this switch, so it must be set before the call that is
  // captured.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  Bytes tooShort = {1, 2, 3, 4, 5};
  count = 5;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(filter.removeConfigId(count, tooShort.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ConfigIdFilter::instance().removeConfigId() - Invalid ID Size\n");
  EXPECT_EQ(count, 5);
  EXPECT_EQ(tooShort, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(ConfigIdFilterTest, NewConfigIdAppliesAtOnce) {
  const Bytes old = tagged({});
  // Only the last ID byte changes. The filter is not told, so the old tag stops matching only
  // because each use reads the EEPROM again.
  image.poke(2018, {0x0A, 0x1B, 0x2D});  // as the console menu would
  EXPECT_FALSE(filter.matchesConfigId(old.data(), old.size()));
  uint16_t count = 0;
  Bytes out(8);
  filter.addConfigId(count, nullptr, out.data());
  // Index 5 is the last ID byte, behind three fixed bytes and two ID bytes.
  EXPECT_EQ(out[5], 0x2D);
}

TEST_F(ConfigIdFilterTest, UnreadableEepromKeepsThePreviousTag) {
  // Loads the tag before the fault is added; otherwise the tag kept would be that of ID 00 00 00.
  ASSERT_TRUE(filter.getConfigId());
  unit.faults().add({platform::FaultOp::Open, "/dev/i2c1a", 0, 0, -1, EIO, -1});
  EXPECT_FALSE(filter.getConfigId());
  ConfigId id;
  filter.getCurrentConfigId(id);
  EXPECT_EQ(id, ConfigId(0x0A, 0x1B, 0x2C));
}
