// One byte as an object, and the byte helpers that parsing (Integer) and
// String's case conversion share. A byte counts as 0..255 everywhere:
// classification and case conversion take it as unsigned char, so a byte
// above 127 is never a negative table index. Case conversion is the C
// library's in the default locale: only the letters A to Z and a to z
// change. No state is shared; no locking.
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class Character : public Object {
 public:
  // The radixes digit() and Integer's conversions accept.
  static constexpr int kMinRadix = 2;
  static constexpr int kMaxRadix = 36;

  explicit Character(char value) : value_(value) {}
  ~Character() override;

  // The value of `c` as a digit in `radix`: 0 to 9, then the letters of
  // either case from 10 up; -1 when `c` is no digit of that radix, and for
  // every byte when `radix` is outside 2..36. Never throws.
  static int digit(char c, int radix);
  static char toLowerCase(char c);
  static char toUpperCase(char c);

  // Same class (or derived) holding the same byte.
  bool equals(const Object* other) const override;
  // The byte as 0..255.
  int hashCode() const override;
  // A one-character String holding the byte.
  String toString() const override;

 private:
  char value_;
};

}  // namespace classlib
