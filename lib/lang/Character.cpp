/*
 * Reads bytes as digits, converts their case, and compares and prints the boxed byte. digit() goes
 * through toLowerCase(), so both letter cases share one path.
 */
#include "lib/lang/Character.h"

#include <cctype>

namespace classlib {

Character::~Character() = default;

int Character::digit(char c, int radix) {
  if (radix < kMinRadix || radix > kMaxRadix) return -1;
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else {
    const char lower = toLowerCase(c);
    if (lower >= 'a' && lower <= 'z') value = lower - 'a' + 10;
  }
  // In radix 16, 'f' gives 15 and passes, while 'g' gives 16 and is refused. A byte that is no
  // digit still carries -1, which passes through unchanged.
  return value < radix ? value : -1;
}

char Character::toLowerCase(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

char Character::toUpperCase(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool Character::equals(const Object* other) const {
  // A null pointer also casts to null, so it fails the same test as a foreign class.
  const auto* character = dynamic_cast<const Character*>(other);
  return character != nullptr && character->value_ == value_;
}

int Character::hashCode() const { return static_cast<unsigned char>(value_); }

String Character::toString() const { return String::valueOf(value_); }

}  // namespace classlib
