// Character: digits in every radix, case conversion of every byte, and the
// boxed byte's equality, hash code, text and copy.
#include "lib/lang/Character.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

TEST(CharacterDigit, ValuesAndRefusals) {
  // The punctuation characters are the direct neighbours of the ranges 0-9, A-Z and a-z, so an
  // off-by-one bound would accept one of them. '\xc1' is 'A' with the top bit set, which must not
  // count as a letter.
  const struct {
    char c;
    int radix;
    int value;
  } cases[] = {
      {'7', 8, 7},      {'7', 7, -1},  {'A', 16, 10}, {'a', 16, 10},  {'f', 16, 15},
      {'g', 16, -1},    {'z', 36, 35}, {'Z', 36, 35}, {'0', 2, 0},    {'1', 2, 1},
      {'2', 2, -1},     {'9', 10, 9},  {'/', 36, -1}, {':', 36, -1},  {'@', 36, -1},
      {'[', 36, -1},    {'`', 36, -1}, {'{', 36, -1}, {' ', 36, -1},  {'\xc1', 36, -1},
      {'\xff', 36, -1}, {'5', 1, -1},  {'5', 0, -1},  {'5', -10, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Character::digit(c.c, c.radix), c.value)
        << static_cast<int>(c.c) << " radix " << c.radix;
  }
  // 37 is the first radix above the limit. Without the radix check, digits and letters would pass
  // here, since their values are all below 37.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(Character::digit(static_cast<char>(b), 37), -1) << b;
}

TEST(CharacterCase, OnlyAsciiLettersChange) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool upper = b >= 'A' && b <= 'Z';
    const bool lower = b >= 'a' && b <= 'z';
    // In ASCII a lower-case letter lies 32 above its capital: 'A' is 65 and 'a' is 97.
    EXPECT_EQ(Character::toLowerCase(c), upper ? static_cast<char>(b + 32) : c) << b;
    EXPECT_EQ(Character::toUpperCase(c), lower ? static_cast<char>(b - 32) : c) << b;
  }
}

// Adds nothing to its base; it exists to show that equals() accepts a derived class.
class DerivedCharacter : public Character {
 public:
  using Character::Character;
};

TEST(CharacterObject, EqualsHashCodeAndText) {
  const Character a('a');
  const Character alsoA('a');
  const DerivedCharacter derivedA('a');
  const Character b('b');
  const String aText("a");
  EXPECT_TRUE(a.equals(&alsoA));
  EXPECT_TRUE(a.equals(&derivedA));
  EXPECT_FALSE(a.equals(&b));
  EXPECT_FALSE(a.equals(&aText));
  EXPECT_FALSE(a.equals(nullptr));
  // The byte is widened as unsigned, so the result is 255 and not -1 even where char is signed.
  EXPECT_EQ(Character('\xff').hashCode(), 255);
  EXPECT_EQ(Character('A').hashCode(), 65);
  EXPECT_EQ(bytesOf(Character('q').toString()), "q");
  // The expected string is built with an explicit length, because a literal would end at the zero
  // byte and compare as empty.
  EXPECT_EQ(bytesOf(Character('\0').toString()), std::string(1, '\0'));
}

TEST(CharacterObject, CloneIsTheRootObjects) {
  const Character a('a');
#if CLASSLIB_MENU
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { delete a.clone(); },
                                              "Object::clone: usupported operation"));
#else
  // The copy reports the class Object, not Character: clone() does not reproduce the boxed byte's
  // class.
  const std::unique_ptr<Object> copy(a.clone());
  EXPECT_EQ(bytesOf(copy->getClassName()), "Object");
#endif
}

}  // namespace
}  // namespace classlib
