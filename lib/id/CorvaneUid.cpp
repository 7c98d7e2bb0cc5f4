/*
 * Converts the 8 identifier bytes to and from text and streams, and maintains the valid flag
 * alongside them. Parsing and toString() walk the same pattern, so both agree on where the
 * separators fall. In the menu build readFrom(), setSerialNumber(), setValue() and invalidate()
 * call refuseOnConstant() before they change anything, and assignment is covered because it goes
 * through setValue(). A parse leaves validity to validate(), while readFrom() decides it itself.
 */
#include "lib/id/CorvaneUid.h"

#include <algorithm>

#include "lib/id/DeviceTypeIdentifier.h"
#include "lib/id/ProductionSite.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"

namespace classlib {

namespace {

constexpr char kUidPattern[] = "X:X:X:XXX:X:X";
constexpr char kLowerHexDigits[] = "0123456789abcdef";

}  // namespace

#if CLASSLIB_MENU
CorvaneUid CorvaneUid::managementUid(0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, true);
// The constructor takes the flag as given. Type 0x7700 is not in the device type table, so calling
// validate() on this identifier would clear its flag.
CorvaneUid CorvaneUid::menuSourceUid(0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77, 0x00, true);
#endif

CorvaneUid& CorvaneUid::operator=(const CorvaneUid& other) {
  if (this != &other) setValue(other);
  return *this;
}

CorvaneUid::~CorvaneUid() = default;

CorvaneUid CorvaneUid::parse(const String& text) {
#if CLASSLIB_APP
  return readPattern(text, "CorvaneUid::parse");
#else
  CorvaneUid uid = readPattern(text, "CorvaneUid::parseInternal");
  uid.validate();
  if (!uid.valid_) throw new IllegalArgumentException("CorvaneUid::parse");
  return uid;
#endif
}

CorvaneUid CorvaneUid::readPattern(const String& text, const char* failure) {
  CorvaneUid uid;
  int byte = 0;
  int at = 0;
  for (const char* p = kUidPattern; *p != '\0'; ++p) {
    if (*p != 'X') {
      if (text.charAt(at++) != *p) throw new IllegalArgumentException(failure);
      continue;
    }
    int value = 0;
    try {
      // A pair cut short by the end of the text also fails in here and becomes the caller's
      // failure message, whereas charAt() above lets its index exception through.
      value = Integer::parseInt(text.substring(at, at + 2), 16);
    } catch (Exception* e) {
      delete e;
      throw new IllegalArgumentException(failure);
    }
    uid.bytes_[byte++] = static_cast<uint8_t>(value);
    at += 2;
  }
  return uid;
}

String CorvaneUid::toString() const {
  String text;
  int byte = 0;
  for (const char* p = kUidPattern; *p != '\0'; ++p) {
    if (*p != 'X') {
      text.append(*p);
      continue;
    }
    text.append(kLowerHexDigits[bytes_[byte] >> 4]).append(kLowerHexDigits[bytes_[byte] & 0xF]);
    ++byte;
  }
  return text;
}

String CorvaneUid::toLongString() const {
  String text = getClassName() + " [";
  if (!valid_) return text.append("invalid]");
  // The digits are packed four bits each, so printing in hexadecimal gives the decimal serial
  // number: 12 34 56 becomes 0x123456 and prints as 123456. Leading zeros are lost.
  const int serial = bytes_[3] << 16 | bytes_[4] << 8 | bytes_[5];
  return text.append("year=")
      .append(getYear())
      .append(", production site=")
      .append(ProductionSite::nameOf(bytes_[1]))
      .append(", serial #=")
      .append(Integer::toHexString(serial))
      .append(", type=")
      .append(DeviceTypeIdentifier::nameOf(deviceType()))
      .append("]");
}

void CorvaneUid::readFrom(InputStream& in) {
#if CLASSLIB_MENU
  refuseOnConstant("readFrom");
#endif
  // Cleared before the read, so that a short read or an exception from the stream cannot leave the
  // old flag on changed bytes.
  valid_ = false;
  if (in.read(bytes_, kLength) != kLength)
    throw new IoException("CorvaneUid::readFrom: out of data");
#if CLASSLIB_APP
  valid_ = true;
#else
  // Looks at the product family only; an unknown device type passes here but not in validate().
  valid_ = isValidProductFamily(bytes_[0]);
#endif
}

void CorvaneUid::writeTo(OutputStream& out) const {
#if CLASSLIB_MENU
  if (!valid_) throw new RuntimeException("CorvaneUid::writeTo: invalid UID");
#endif
  out.write(bytes_, kLength);
}

void CorvaneUid::setSerialNumber(int number) {
#if CLASSLIB_MENU
  refuseOnConstant("setSerialNumber");
#endif
  if (!isValidSerialNumber(number))
    throw new IllegalArgumentException("CorvaneUid::setSerialNumber");
  // Two decimal digits a byte, the last digit in the low half of byte 5.
  for (int byte = 5; byte >= 3; --byte) {
    // For 204060 the pairs are 60, 40 and 20, stored as 0x60, 0x40 and 0x20 in bytes 5, 4 and 3.
    const int pair = number % 100;
    bytes_[byte] = static_cast<uint8_t>((pair / 10) << 4 | pair % 10);
    number /= 100;
  }
}

void CorvaneUid::setValue(const CorvaneUid& other) {
#if CLASSLIB_MENU
  refuseOnConstant("setValue");
#endif
  std::copy(other.bytes_, other.bytes_ + kLength, bytes_);
  valid_ = other.valid_;
}

bool CorvaneUid::equals(const Object* other) const {
  const auto* uid = dynamic_cast<const CorvaneUid*>(other);
  return uid != nullptr && std::equal(bytes_, bytes_ + kLength, uid->bytes_);
}

int CorvaneUid::hashCode() const {
  uint32_t hash = 0;
  for (const uint8_t byte : bytes_) hash = hash * 37 + byte;
  return static_cast<int>(hash);
}

#if CLASSLIB_MENU
CorvaneUid* CorvaneUid::clone() const { return new CorvaneUid(*this); }

void CorvaneUid::validate() {
  // Returns quietly instead of throwing, unlike the other changes to the constant.
  if (isConstant()) return;
  valid_ = isValidProductFamily(bytes_[0]) && DeviceTypeIdentifier::isValid(deviceType());
}

void CorvaneUid::invalidate() {
  refuseOnConstant("invalidate");
  valid_ = false;
}

void CorvaneUid::refuseOnConstant(const char* operation) const {
  if (isConstant())
    throw new RuntimeException(String("CorvaneUid::") + operation +
                               ": unsupported operation for a constant");
}
#endif

}  // namespace classlib
