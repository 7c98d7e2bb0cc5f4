/*
 * Checks how names are cut to 15 characters, read from both wire forms, written back, compared and
 * ordered. The two wire readers differ on zeros: the terminated one stops at the first zero pair,
 * the counted one keeps zeros as characters. Several tests use code units above 0xFF, because
 * their low bytes alone would hide a difference.
 */
#include "matrixapp/base/WideName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::vector<uint8_t> wireOf(const WideName& name) {
  // Filled with a non-zero value, so any byte that toBytes failed to write would show.
  std::vector<uint8_t> bytes(WideName::kWireSize, 0xEE);
  name.toBytes(bytes.data());
  return bytes;
}

std::string narrow(const WideName& name) {
  std::ostringstream out;
  out << name;
  return out.str();
}

}  // namespace

TEST(WideName, FromNarrowKeepsFifteenCharacters) {
  WideName name("ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(name.length(), 15u);
  EXPECT_EQ(narrow(name), "ABCDEFGHIJKLMNO");
  name.append(u'Z');
  name.append(WideName("XY"));
  EXPECT_EQ(name, WideName(std::string("ABCDEFGHIJKLMNO")));
  // The cast picks the narrow constructor; a bare nullptr would also match the wire one.
  EXPECT_EQ(WideName(static_cast<const char*>(nullptr)).length(), 0u);
  EXPECT_EQ(WideName("\xE9").charAt(0), 0xE9);  // bytes widen unsigned
  EXPECT_EQ(WideName(u'Q'), WideName("Q"));
}

TEST(WideName, AppendStopsAtFifteen) {
  WideName name("0123456789");
  // Ten characters are in use, so five of the eight fit.
  name.append(WideName("abcdefgh"));
  EXPECT_EQ(narrow(name), "0123456789abcde");
}

TEST(WideName, IndexAboveFourteenGivesLastCharacter) {
  WideName name("ABCDEFGHIJKLMNO");
  EXPECT_EQ(name.charAt(20), u'O');
  name.at(99) = u'z';
  EXPECT_EQ(name.charAt(14), u'z');
}

TEST(WideName, WireFormHighByteFirstZeroPadded) {
  WideName name;
  name.append(u'A');
  name.append(static_cast<char16_t>(0x1234));
  std::vector<uint8_t> expected(30, 0);
  // The high byte of 'A' is 0 and comes first, which puts 0x41 at offset 1.
  expected[1] = 0x41;
  expected[2] = 0x12;
  expected[3] = 0x34;
  EXPECT_EQ(wireOf(name), expected);
  EXPECT_EQ(wireOf(WideName()), std::vector<uint8_t>(30, 0));
  // Reading back finds the first zero pair at offset 4, and (4 + 1) / 2 gives two characters.
  EXPECT_EQ(WideName(expected.data()), name);
}

struct TerminatedCase {
  std::vector<uint8_t> head;  // the rest of the 30 bytes is zero
  std::u16string chars;
};

TEST(WideName, TerminatedWireEndsAtFirstZeroPair) {
  std::vector<uint8_t> full(30);
  std::u16string fullChars;
  for (size_t i = 0; i < 15; ++i) {
    // A non-zero high byte in every character leaves no zero pair, so the search runs to offset 29
    // and yields 15.
    full[2 * i] = 0x01;
    full[2 * i + 1] = static_cast<uint8_t>('a' + i);
    fullChars += static_cast<char16_t>(0x0100 | ('a' + i));
  }
  const TerminatedCase cases[] = {
      {{0x00, 0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x43}, u"AB"},
      {{}, u""},
      {{0x41, 0x00, 0x00, 0x42}, u"\x4100"},  // low byte 0 then high byte 0
      {{0x00, 0x41, 0x00}, u"A"},
      {full, fullChars},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> wire(c.head);
    wire.resize(30, 0);
    WideName name(wire.data());
    ASSERT_EQ(name.length(), c.chars.size());
    for (size_t i = 0; i < c.chars.size(); ++i) EXPECT_EQ(name.charAt(i), c.chars[i]) << i;
  }
  EXPECT_EQ(WideName(static_cast<const uint8_t*>(nullptr)).length(), 0u);
}

TEST(WideName, TerminatedWireWithOddEndKeepsHalfCharacter) {
  // 29 bytes without a zero pair and a last byte 0: 15 characters, the last
  // with low byte 0.
  std::vector<uint8_t> wire(30, 0x41);
  wire[29] = 0;
  // The search ends at k = 29 without a pair, and (29 + 1) / 2 is 15.
  WideName name(wire.data());
  EXPECT_EQ(name.length(), 15u);
  EXPECT_EQ(name.charAt(14), 0x4100);
}

TEST(WideName, CountedWireTakesHalfTheCount) {
  const uint8_t wire[32] = {0, 'x', 0, 0, 0, 'y', 0, 0, 0, 0, 0, 0, 0, 0,   0, 0,
                            0, 0,   0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 'z', 1, 1};
  // 5 / 2 rounds down to 2, and the odd fifth byte is left out.
  EXPECT_EQ(WideName(wire, 5).length(), 2u);
  // Half of 32 is 16, which is capped at 15; the last two bytes stay unread.
  WideName all(wire, 32);
  EXPECT_EQ(all.length(), 15u);
  EXPECT_EQ(all.charAt(14), u'z');
  // A zero pair inside the count is an ordinary character here.
  EXPECT_EQ(all.charAt(1), 0);
}

TEST(WideName, EqualityLooksAtLengthAndEveryCodeUnit) {
  WideName plain("AB");
  WideName high;
  high.append(u'A');
  // The low byte is 0x42, 'B', so both names have the narrow form "AB" and only the full code unit
  // differs.
  high.append(static_cast<char16_t>(0x0142));
  EXPECT_NE(plain, high);
  EXPECT_NE(WideName("AB"), WideName("ABC"));
  EXPECT_EQ(WideName("AB"), WideName(std::string("AB")));
}

TEST(WideName, OrderFollowsNarrowFormsAndAgreesWithEquality) {
  EXPECT_LT(WideName("ABC"), WideName("ABD"));
  EXPECT_LT(WideName("AB"), WideName("ABC"));
  // Byte values decide: 'Z' is 0x5A and 'a' is 0x61.
  EXPECT_LT(WideName("Z"), WideName("a"));
  EXPECT_FALSE(WideName("AB") < WideName("AB"));

  WideName high;
  high.append(u'A');
  high.append(static_cast<char16_t>(0x0142));
  WideName cut;  // narrow form "A": a character with low byte 0 ends it
  cut.append(u'A');
  cut.append(static_cast<char16_t>(0x4200));
  std::map<WideName, int> byName;
  byName[WideName("AB")] = 1;
  byName[high] = 2;
  byName[cut] = 3;
  byName[WideName("A")] = 4;
  // The four names have just two narrow forms, "AB" and "A". An order by narrow form alone would
  // merge them into two entries.
  EXPECT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName.at(high), 2);
  EXPECT_EQ(byName.at(WideName("AB")), 1);
  EXPECT_EQ(byName.at(cut), 3);
  // Exactly one direction may hold for two unequal names.
  EXPECT_NE(WideName("AB") < high, high < WideName("AB"));
}

TEST(WideName, NarrowFormsUseLowBytes) {
  WideName name;
  name.append(static_cast<char16_t>(0x1241));
  name.append(u'b');
  char text[16];
  // With no zero in the buffer beforehand, the terminator must come from toCString.
  std::memset(text, 0x7F, sizeof text);
  name.toCString(text);
  EXPECT_STREQ(text, "Ab");
  EXPECT_EQ(narrow(name), "Ab");
  WideName().toCString(text);
  EXPECT_STREQ(text, "");
}
