// An int as an object (the update engine keys maps with them), and the
// conversions between text and int that the programs parse and print with.
// Digits above 9 are the lower-case letters ("0123456789abcdef...z").
// Conversions keep no shared state (each works in its own buffer), so they
// may run on several threads at once. Failures throw by pointer
// (lib/lang/Exception.h).
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class Integer : public Object {
 public:
  explicit Integer(int value) : value_(value) {}
  ~Integer() override;

  // The number in `text` in `radix` (2..36): an optional minus sign, then
  // one or more digits of either case; no plus sign, blank or prefix. The
  // magnitude may reach 4294967295 and is taken as 32 bits, so "4294967295"
  // and "ffffffff" (radix 16) give -1 and "2147483648" gives -2147483648.
  // Throws NumberFormatException "Integer::parseInt: null" (empty text),
  // "...: invalid radix", "...: not a digit", "...: overflow" (magnitude
  // above 4294967295), and "Integer::parseInt" for a lone minus sign.
  static int parseInt(const String& text, int radix);
  static int parseInt(const String& text) { return parseInt(text, 10); }
  // parseInt after an optional minus sign and a radix prefix: "0x" (lower
  // case x only) for 16, "0" for 8, none for 10; the sign applies last.
  // An empty text throws StringIndexOutOfBoundsException "index=0".
  static int decode(const String& text);

  // Decimal text.
  static String toString(int value);
  // Text in `radix`, a minus sign before a negative value's digits.
  // IllegalArgumentException "Integer::toString: invalid radix" unless
  // `radix` is 2..36.
  static String toString(int value, int radix);
  // `value` taken as unsigned 32 bits, in the radix 2 to the power `shift`.
  // IllegalArgumentException "Integer::toUnsignedString: invalid shift"
  // unless `shift` is 1..5.
  static String toUnsignedString(int value, int shift);
  // Lower-case hexadecimal without prefix or leading zeros ("0" for 0).
  static String toHexString(int value) { return toUnsignedString(value, 4); }

  Integer* clone() const override;
  // Same class (or derived) holding the same value.
  bool equals(const Object* other) const override;
  // The value.
  int hashCode() const override;
  // Decimal text of the value.
  String toString() const override;

 private:
  int value_;
};

}  // namespace classlib
