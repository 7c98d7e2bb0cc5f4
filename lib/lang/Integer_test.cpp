// Integer: parsing and decoding with their failures, the text forms in
// every radix, and the boxed value's equality, hash code and copy.
#include "lib/lang/Integer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/lang/Character.h"
#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

struct ParseCase {
  const char* text;
  int radix;
  int value;
};

// For -4294967295 the magnitude is negated in unsigned arithmetic, and 0 - 4294967295 wraps to 1.
// The long text for 42 passes because overflow is judged on the magnitude, which stays 0 through
// the leading zeros, not on the length.
TEST(IntegerParse, AcceptedTexts) {
  const ParseCase cases[] = {
      {"123", 10, 123},
      {"-123", 10, -123},
      {"0", 10, 0},
      {"-0", 10, 0},
      {"Z", 36, 35},
      {"ff", 16, 255},
      {"FF", 16, 255},
      {"2147483647", 10, INT_MAX},
      // Magnitudes up to 4294967295 are taken as 32 bits.
      {"2147483648", 10, INT_MIN},
      {"4294967295", 10, -1},
      {"ffffffff", 16, -1},
      {"-1", 10, -1},
      {"-80000000", 16, INT_MIN},
      {"-4294967295", 10, 1},
      {"11111111111111111111111111111111", 2, -1},
      {"0000000000000000000000000000000000000042", 10, 42},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Integer::parseInt(c.text, c.radix), c.value) << c.text << " radix " << c.radix;
  }
  EXPECT_EQ(Integer::parseInt("-77"), -77);
}

// Empty text is tested before the radix, so radix 37 with no text reports null. Both overflow
// checks are met: 4294967296 stands at 429496729 after nine digits, which is not above the limit,
// but 4294967290 then leaves room for 5 and the digit is 6; 99999999999 stands at 999999999 after
// nine digits, above the limit, and fails before the next multiplication.
TEST(IntegerParse, RefusedTexts) {
  const struct {
    const char* text;
    int radix;
    const char* message;
  } cases[] = {
      {"", 10, "Integer::parseInt: null"},
      {"-", 10, "Integer::parseInt"},
      {"12a", 10, "Integer::parseInt: not a digit"},
      {" 12", 10, "Integer::parseInt: not a digit"},
      {"+12", 10, "Integer::parseInt: not a digit"},
      {"--1", 10, "Integer::parseInt: not a digit"},
      {"0x1f", 16, "Integer::parseInt: not a digit"},
      {"8", 8, "Integer::parseInt: not a digit"},
      {"\xb5", 36, "Integer::parseInt: not a digit"},
      {"1", 1, "Integer::parseInt: invalid radix"},
      {"1", 37, "Integer::parseInt: invalid radix"},
      {"", 37, "Integer::parseInt: null"},
      {"4294967296", 10, "Integer::parseInt: overflow"},
      {"-4294967296", 10, "Integer::parseInt: overflow"},
      {"100000000", 16, "Integer::parseInt: overflow"},
      {"99999999999", 10, "Integer::parseInt: overflow"},
      {"1z141z4", 36, "Integer::parseInt: overflow"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(throwsExactly<NumberFormatException>([&] { Integer::parseInt(c.text, c.radix); },
                                                     c.message))
        << c.text << " radix " << c.radix;
  }
}

// `value` in `radix`, worked out here digit by digit.
std::string digitsIn(uint64_t value, int radix) {
  std::string digits;
  do {
    // The remainder is the lowest digit, so each new one goes in front: 6 in radix 2 yields 0, 1,
    // 1 and the text 110.
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % radix]);
    value /= radix;
  } while (value != 0);
  return digits;
}

TEST(IntegerParse, MagnitudeLimitInEveryRadix) {
  for (int radix = Character::kMinRadix; radix <= Character::kMaxRadix; ++radix) {
    const std::string largest = digitsIn(UINT32_MAX, radix);
    // Widened before the addition: in 32 bits 4294967295 + 1 would wrap to 0, and the text would
    // be an accepted 0.
    const std::string aboveLargest = digitsIn(uint64_t{UINT32_MAX} + 1, radix);
    EXPECT_EQ(Integer::parseInt(largest.c_str(), radix), -1) << radix;
    EXPECT_EQ(Integer::parseInt(("-" + largest).c_str(), radix), 1) << radix;
    // Where the radix divides 4294967296 (2, 4, 8, 16, 32) the magnitude before the last digit is
    // one above the limit and is refused unmultiplied; in the other radices it equals the limit,
    // and the check on the added digit refuses it.
    EXPECT_TRUE(throwsExactly<NumberFormatException>(
        [&] { Integer::parseInt(aboveLargest.c_str(), radix); }, "Integer::parseInt: overflow"))
        << radix;
  }
}

// The sign is applied after parsing: -010 leaves 10 in radix 8, which is 8, then -8. 0x80000000
// already parses to INT_MIN, which negates to itself, so both signs give one value. In 00 the
// second zero is the number.
TEST(IntegerDecode, PrefixesChooseTheRadix) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0x1f", 31},
      {"-0x1f", -31},
      {"010", 8},
      {"-010", -8},
      {"10", 10},
      {"-10", -10},
      {"0x80000000", INT_MIN},
      {"-0x80000000", INT_MIN},
      {"00", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Integer::decode(c.text), c.value) << c.text;
}

TEST(IntegerDecode, Failures) {
  // A capital X is read as an octal number.
  EXPECT_TRUE(throwsExactly<NumberFormatException>([] { Integer::decode("0X1F"); },
                                                   "Integer::parseInt: not a digit"));
  // A lone 0 is the octal prefix with nothing after it.
  EXPECT_TRUE(throwsExactly<NumberFormatException>([] { Integer::decode("0"); },
                                                   "Integer::parseInt: null"));
  // decode removes the minus sign before calling parseInt, so the failure is that of an empty
  // text, not of a lone sign.
  EXPECT_TRUE(throwsExactly<NumberFormatException>([] { Integer::decode("-"); },
                                                   "Integer::parseInt: null"));
  EXPECT_TRUE(throwsExactly<NumberFormatException>([] { Integer::decode("09"); },
                                                   "Integer::parseInt: not a digit"));
  // The first character is read before anything is parsed, so the failure comes from the string
  // access and has another class.
  EXPECT_TRUE(
      throwsExactly<StringIndexOutOfBoundsException>([] { Integer::decode(""); }, "index=0"));
}

// INT_MIN in radix 2 is the longest result: 32 digits, the sign and the closing NUL fill the
// 34-byte buffer exactly. 100 in radix 7 is worked as -100: remainders -2 and 0 leave -2, which
// makes 202.
TEST(IntegerText, DecimalAndRadixForms) {
  const struct {
    int value;
    int radix;
    const char* text;
  } cases[] = {
      {0, 10, "0"},
      {0, 2, "0"},
      {-255, 16, "-ff"},
      {255, 16, "ff"},
      {35, 36, "z"},
      {-35, 36, "-z"},
      {INT_MAX, 16, "7fffffff"},
      {INT_MIN, 16, "-80000000"},
      {INT_MIN, 10, "-2147483648"},
      {INT_MIN, 2, "-10000000000000000000000000000000"},
      {INT_MIN, 36, "-zik0zk"},
      {INT_MAX, 2, "1111111111111111111111111111111"},
      {-1, 2, "-1"},
      {100, 7, "202"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOf(Integer::toString(c.value, c.radix)), c.text) << c.value << " " << c.radix;
  }
  // Plain toString and the digit loop take different paths to decimal text, so both are held
  // against std::to_string.
  for (const int value : {0, 7, -7, INT_MAX, INT_MIN}) {
    EXPECT_EQ(bytesOf(Integer::toString(value)), std::to_string(value));
    EXPECT_EQ(bytesOf(Integer::toString(value, 10)), std::to_string(value));
  }
}

// Each digit takes `shift` bits from the low end, and the top digit holds what remains of the 32:
// shift 3 gives ten full digits and 2 bits over, shift 5 six full digits and again 2 bits, hence
// the leading 3 in both.
TEST(IntegerText, UnsignedAndHexadecimalForms) {
  const struct {
    int value;
    int shift;
    const char* text;
  } cases[] = {
      {0, 4, "0"},
      {255, 4, "ff"},
      {-1, 4, "ffffffff"},
      {INT_MIN, 4, "80000000"},
      {-1, 1, "11111111111111111111111111111111"},
      {-1, 3, "37777777777"},
      {-1, 5, "3vvvvvv"},
      {0x12345678, 4, "12345678"},
      {10, 1, "1010"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOf(Integer::toUnsignedString(c.value, c.shift)), c.text) << c.value;
    if (c.shift == 4) {
      EXPECT_EQ(bytesOf(Integer::toHexString(c.value)), c.text);
    }
  }
}

TEST(IntegerText, RadixAndShiftOutsideTheirRangesThrow) {
  for (const int radix : {INT_MIN, -1, 0, 1, 37}) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { Integer::toString(5, radix); },
                                                        "Integer::toString: invalid radix"))
        << radix;
  }
  // 0 and 6 lie just outside 1..5. Without the check a shift of 0 would never bring the remaining
  // value down to 0.
  for (const int shift : {-1, 0, 6, 32}) {
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
        [&] { Integer::toUnsignedString(5, shift); }, "Integer::toUnsignedString: invalid shift"))
        << shift;
  }
}

TEST(IntegerText, EveryRadixRoundTrips) {
  for (int radix = Character::kMinRadix; radix <= Character::kMaxRadix; ++radix) {
    // INT_MIN survives because parseInt accepts its magnitude, 2147483648, though that is one
    // above INT_MAX.
    for (const int value : {INT_MIN, -1000, -1, 0, 1, 999, INT_MAX}) {
      EXPECT_EQ(Integer::parseInt(Integer::toString(value, radix), radix), value)
          << value << " radix " << radix;
    }
  }
}

class DerivedInteger : public Integer {
 public:
  using Integer::Integer;
};

TEST(IntegerObject, EqualsHashCodeTextAndClone) {
  const Integer seven(7);
  const Integer alsoSeven(7);
  const DerivedInteger derivedSeven(7);
  const String sevenText("7");
  EXPECT_TRUE(seven.equals(&alsoSeven));
  EXPECT_TRUE(seven.equals(&derivedSeven));
  EXPECT_FALSE(seven.equals(nullptr));
  // The text is the same but the class is not: the dynamic_cast gives null.
  EXPECT_FALSE(seven.equals(&sevenText));
  const Integer eight(8);
  EXPECT_FALSE(seven.equals(&eight));
  EXPECT_EQ(Integer(-42).hashCode(), -42);
  EXPECT_EQ(bytesOf(Integer(INT_MIN).toString()), "-2147483648");
  const std::unique_ptr<Object> copy(seven.clone());
  EXPECT_NE(copy.get(), &seven);
  EXPECT_TRUE(seven.equals(copy.get()));
  EXPECT_EQ(bytesOf(copy->getClassName()), "Integer");
}

}  // namespace
}  // namespace classlib
