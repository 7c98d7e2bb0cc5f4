#include "lib/lang/Integer.h"

#include <cstdint>

#include "lib/lang/Character.h"
#include "lib/lang/Exception.h"

namespace classlib {
namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Room for 32 base-2 digits, a sign and the closing NUL.
constexpr int kDigitBufferSize = 34;

// Text written right to left into a buffer of the call's own.
class DigitBuffer {
 public:
  void prepend(char c) { bytes_[--start_] = c; }
  String text() const { return String(bytes_ + start_); }

 private:
  char bytes_[kDigitBufferSize] = {};
  int start_ = kDigitBufferSize - 1;
};

[[noreturn]] void throwParseFailure(const char* message) {
  throw new NumberFormatException(message);
}

}  // namespace

Integer::~Integer() = default;

int Integer::parseInt(const String& text, int radix) {
  if (text.isEmpty()) throwParseFailure("Integer::parseInt: null");
  if (radix < Character::kMinRadix || radix > Character::kMaxRadix) {
    throwParseFailure("Integer::parseInt: invalid radix");
  }
  const bool negative = text.charAt(0) == '-';
  // The magnitude in unsigned 32 bits: it may reach 4294967295, and the
  // checks keep every step inside that range.
  const uint32_t limit = UINT32_MAX / static_cast<uint32_t>(radix);
  uint32_t magnitude = 0;
  for (int i = negative ? 1 : 0; i < text.length(); ++i) {
    const int digit = Character::digit(text.charAt(i), radix);
    if (digit < 0) throwParseFailure("Integer::parseInt: not a digit");
    if (magnitude > limit) throwParseFailure("Integer::parseInt: overflow");
    magnitude *= static_cast<uint32_t>(radix);
    if (magnitude > UINT32_MAX - static_cast<uint32_t>(digit)) {
      throwParseFailure("Integer::parseInt: overflow");
    }
    magnitude += static_cast<uint32_t>(digit);
  }
  if (negative && text.length() == 1) throwParseFailure("Integer::parseInt");
  // Negated in unsigned arithmetic: the negation of 2147483648 and above
  // wraps, which a signed int may not do.
  return static_cast<int>(negative ? 0u - magnitude : magnitude);
}

int Integer::decode(const String& text) {
  const bool negative = text.charAt(0) == '-';
  int position = negative ? 1 : 0;
  int radix = 10;
  if (text.startsWith("0x", position)) {
    radix = 16;
    position += 2;
  } else if (text.startsWith("0", position)) {
    radix = 8;
    position += 1;
  }
  const int value = parseInt(text.substring(position), radix);
  // Unsigned, as in parseInt: -2147483648 negates to itself.
  return negative ? static_cast<int>(0u - static_cast<uint32_t>(value)) : value;
}

String Integer::toString(int value) { return String(value); }

String Integer::toString(int value, int radix) {
  if (radix < Character::kMinRadix || radix > Character::kMaxRadix) {
    throw new IllegalArgumentException("Integer::toString: invalid radix");
  }
  if (value == 0) return "0";
  // Digits are taken from the negative form, which holds -2147483648 too.
  const bool negative = value < 0;
  int rest = negative ? value : -value;
  DigitBuffer buffer;
  while (rest <= -radix) {
    buffer.prepend(kDigits[-(rest % radix)]);
    rest /= radix;
  }
  buffer.prepend(kDigits[-rest]);
  if (negative) buffer.prepend('-');
  return buffer.text();
}

String Integer::toUnsignedString(int value, int shift) {
  if (shift < 1 || shift > 5) {
    throw new IllegalArgumentException("Integer::toUnsignedString: invalid shift");
  }
  const uint32_t mask = (1u << shift) - 1;
  uint32_t rest = static_cast<uint32_t>(value);
  DigitBuffer buffer;
  do {
    buffer.prepend(kDigits[rest & mask]);
    rest >>= shift;
  } while (rest != 0);
  return buffer.text();
}

Integer* Integer::clone() const { return new Integer(value_); }

bool Integer::equals(const Object* other) const {
  const auto* integer = dynamic_cast<const Integer*>(other);
  return integer != nullptr && integer->value_ == value_;
}

int Integer::hashCode() const { return value_; }

String Integer::toString() const { return String(value_); }

}  // namespace classlib
