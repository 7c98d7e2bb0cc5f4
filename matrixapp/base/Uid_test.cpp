/*
 * Checks the identifier and its packet helpers: which family codes are valid, what bad or short
 * input leaves behind, the byte order, the printed forms and the pod conversion. Equality ignores
 * the valid flag, so tests that care about the flag ask isValid separately. The helper tests write
 * a pair to wire bytes, read it back, and then damage or shorten the same kind of buffer.
 */
#include "matrixapp/base/Uid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "matrixapp/base/UidPacketHelpers.h"
#include "matrixapp/base/WideName.h"

namespace {

std::string printed(const Uid& uid) {
  std::ostringstream out;
  out << uid;
  return out.str();
}

}  // namespace

TEST(Uid, FamilyCodeDecidesValidity) {
  int valid = 0;
  for (int code = 0; code < 256; ++code) valid += Uid::isValidType(static_cast<uint8_t>(code));
  // Fourteen separately listed codes plus the six from 0xF0 to 0xF5.
  EXPECT_EQ(valid, 20);
  for (int code : {0x10, 0x11, 0x20, 0x30, 0x31, 0x40, 0x50, 0x60, 0x70, 0x74, 0x75, 0x77, 0x80,
                   0xF0, 0xF5, 0xFF})
    EXPECT_TRUE(Uid::isValidType(static_cast<uint8_t>(code))) << code;
  for (int code : {0x00, 0x12, 0x21, 0x41, 0x76, 0xEF, 0xF6, 0xFE})
    EXPECT_FALSE(Uid::isValidType(static_cast<uint8_t>(code))) << code;
}

TEST(Uid, InvalidFamilyGivesTheEmptyUid) {
  const uint8_t good[8] = {1, 2, 3, 4, 5, 6, 0x10, 7};
  const uint8_t bad[8] = {1, 2, 3, 4, 5, 6, 0x12, 7};
  Uid fromGood(good);
  EXPECT_TRUE(fromGood.isValid());
  EXPECT_EQ(fromGood.family(), DeviceFamily::SERVER_POD);
  EXPECT_EQ(fromGood, Uid(1, 2, 3, 4, 5, 6, 0x10, 7));

  // Comparing with Uid() would not show the flag, so the flag and each byte are checked on their
  // own.
  for (const Uid& empty : {Uid(bad), Uid(1, 2, 3, 4, 5, 6, 0x12, 7), Uid(nullptr), Uid()}) {
    EXPECT_FALSE(empty.isValid());
    for (size_t i = 0; i < Uid::kSize; ++i) EXPECT_EQ(empty.byte(i), 0) << i;
  }
}

TEST(Uid, ShortWireReadsMissingBytesAsZero) {
  const uint8_t wire[7] = {1, 2, 3, 4, 5, 6, 0x40};
  Uid uid(wire, sizeof wire);
  EXPECT_TRUE(uid.isValid());
  EXPECT_EQ(uid, Uid(1, 2, 3, 4, 5, 6, 0x40, 0));
  // Six bytes stop just before the family at index 6, which then reads as 0x00.
  EXPECT_FALSE(Uid(wire, 6).isValid());
}

TEST(Uid, FamilyAloneKeepsAnInvalidCode) {
  // 0x12 has no enumerator, but the enum's uint8_t base lets the cast carry it.
  Uid invalid(static_cast<DeviceFamily>(0x12));
  EXPECT_FALSE(invalid.isValid());
  EXPECT_EQ(invalid.byte(6), 0x12);
  Uid menu(DeviceFamily::CONSOLE_MENU);
  EXPECT_TRUE(menu.isValid());
  EXPECT_EQ(menu, Uid(0, 0, 0, 0, 0, 0, 0x77, 0));
}

TEST(Uid, SetByteClearsValidUntilValidated) {
  Uid uid(DeviceFamily::USER_STATION);
  uid.setByte(0, 0xAB);
  EXPECT_FALSE(uid.isValid());
  uid.setByte(8, 0xCD);  // out of range: ignored
  EXPECT_TRUE(uid.validate());
  // Byte 0 holds the new value, and the write to index 8 has changed nothing.
  EXPECT_EQ(uid, Uid(0xAB, 0, 0, 0, 0, 0, 0x40, 0));
  uid.setByte(6, 0x12);
  EXPECT_FALSE(uid.validate());
  EXPECT_EQ(uid.byte(6), 0x12);  // validate does not clear the bytes
  uid.invalidate();
  // Equality covers the bytes, so this shows that 0xAB and 0x12 were both zeroed.
  EXPECT_EQ(uid, Uid());
}

TEST(Uid, ComparesBytesOnlyInByteOrder) {
  Uid a(DeviceFamily::USER_STATION);
  Uid b = a;
  b.setByte(0, 0);  // same bytes, valid flag cleared
  EXPECT_FALSE(b.isValid());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a.equals(b));
  EXPECT_EQ(a.compare(b), 0);

  // The first byte decides, 0x01 against 0x02, although the later bytes of `low` are larger or
  // equal. An order that began at the last byte would turn the result round.
  Uid low(0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0xFF);
  Uid high(0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00);
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(high > low);
  EXPECT_TRUE(low != high);
  EXPECT_LT(low.compare(high), 0);
  // The larger key is listed first, so finding 1 at the front shows the map's order and not the
  // order of insertion.
  std::map<Uid, int> byUid{{high, 2}, {low, 1}};
  EXPECT_EQ(byUid.begin()->second, 1);
}

TEST(Uid, PrintedForm) {
  EXPECT_EQ(printed(Uid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x10, 0x10)),
            "[0x01:0x1A:0x0E:000005:0x10:0x10]");
  EXPECT_EQ(printed(Uid(0xFF, 0xAB, 0x00, 0xC1, 0x0D, 0xE2, 0xF1, 0x0F)),
            "[0xFF:0xAB:0x00:C10DE2:0xF1:0x0F]");
  std::ostringstream out;
  // The stream starts in hexadecimal. 255 prints as 255, not FF, because printing the Uid switches
  // the stream to decimal.
  out << std::hex << Uid() << ' ' << 255;
  EXPECT_EQ(out.str(), "[0x00:0x00:0x00:000000:0x00:0x00] 255");
}

TEST(Uid, HexNameOfTheFirstSixBytes) {
  EXPECT_EQ(Uid::hexDigit(9), '9');
  EXPECT_EQ(Uid::hexDigit(10), 'A');
  EXPECT_EQ(Uid::hexDigit(15), 'F');
  // The old text must be gone afterwards, since toHexName clears the name before it appends.
  WideName name("stale");
  // Bytes 6 and 7, here 0x20 and 0x00, do not appear in the name.
  Uid(0x01, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x20, 0x00).toHexName(name);
  EXPECT_EQ(name, WideName("011A0E000123"));
}

TEST(UidPacketHelpers, DestinationThenSourceRoundTrip) {
  const Uid destination(1, 2, 3, 4, 5, 6, 0x40, 8);
  const Uid source(9, 10, 11, 12, 13, 14, 0x20, 16);
  uint8_t wire[kUidPairSize];
  byteizeUids(destination, source, wire);
  // The source starts at offset 8, so its family byte lies at 8 + 6 = 14.
  const uint8_t expected[kUidPairSize] = {1, 2,  3,  4,  5,  6,  0x40, 8,
                                          9, 10, 11, 12, 13, 14, 0x20, 16};
  EXPECT_EQ(0, memcmp(wire, expected, sizeof wire));

  Uid d, s;
  parseUids(wire, sizeof wire, d, s);
  EXPECT_EQ(d, destination);
  EXPECT_EQ(s, source);
  EXPECT_TRUE(d.isValid() && s.isValid());
}

TEST(UidPacketHelpers, InvalidOrMissingUidsArriveEmpty) {
  uint8_t wire[kUidPairSize] = {1, 2, 3, 4, 5, 6, 0x12, 8, 9, 10, 11, 12, 13, 14, 0x20, 16};
  // Both start as non-empty values, so an empty result proves that parseUids overwrote them.
  Uid d(DeviceFamily::SWITCH), s(DeviceFamily::SWITCH);
  parseUids(wire, sizeof wire, d, s);
  EXPECT_EQ(d, Uid());
  EXPECT_EQ(d.family(), DeviceFamily::NONE);
  EXPECT_TRUE(s.isValid());

  wire[6] = 0x40;
  // The source gets two bytes, 9 and 10. Its family reads as 0x00, so those two are zeroed as
  // well.
  parseUids(wire, 10, d, s);  // source cut short: its family byte is missing
  EXPECT_TRUE(d.isValid());
  EXPECT_EQ(s, Uid());
  // The pointer is not null here; with a count of 0 nothing is copied, and family 0x00 empties
  // both.
  parseUids(wire, 0, d, s);
  EXPECT_EQ(d, Uid());
  EXPECT_EQ(s, Uid());
}

TEST(Uid, NormalPodFormOfTheBiosForm) {
  struct Case {
    const char* what;
    Uid given;
    Uid normal;
  };
  // In the first case 0x16 & 7 is 6, so the type byte comes back as 0x16 and only the family
  // changes.
  const Case cases[] = {
      {"BIOS form keeps the low three type bits",
       Uid(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x35, 0x11, 0x16),
       Uid(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x35, 0x10, 0x16)},
      {"BIOS form type 0", Uid(0x01, 0, 0, 0, 0, 0x07, 0x11, 0x00),
       Uid(0x01, 0, 0, 0, 0, 0x07, 0x10, 0x10)},
      {"BIOS form drops type bit 3", Uid(0x01, 0, 0, 0, 0, 0x07, 0x11, 0x1F),
       Uid(0x01, 0, 0, 0, 0, 0x07, 0x10, 0x17)},
      {"BIOS form drops the high type bits", Uid(0x01, 0, 0, 0, 0, 0x07, 0x11, 0xF5),
       Uid(0x01, 0, 0, 0, 0, 0x07, 0x10, 0x15)},
      {"normal pod as it is", Uid(0x01, 0, 0, 0, 0, 0x07, 0x10, 0x14),
       Uid(0x01, 0, 0, 0, 0, 0x07, 0x10, 0x14)},
      {"station as it is", Uid(0x01, 0, 0, 0, 0, 0x07, 0x40, 0x16),
       Uid(0x01, 0, 0, 0, 0, 0x07, 0x40, 0x16)},
      {"empty as it is", Uid(), Uid()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Uid normal = c.given.normalPodForm();
    // Printed forms make a failure readable. They leave out the valid flag, which gets its own
    // check.
    EXPECT_EQ(printed(normal), printed(c.normal));
    EXPECT_EQ(normal.isValid(), c.normal.isValid());
  }
}
