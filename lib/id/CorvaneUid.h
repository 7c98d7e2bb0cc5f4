// The 8-byte unit identifier every unit carries, with a valid flag. Bytes,
// in this order on the wire, in the EEPROM record and here:
//   0     product family (the menu build accepts 1, 2 and 3)
//   1     production site (lib/id/ProductionSite.h)
//   2     year of production - 1988
//   3..5  serial number as six binary-coded decimal digits, most
//         significant first (123456 is 12 34 56)
//   6, 7  device type, big-endian (lib/id/DeviceTypeIdentifier.h); byte 6 is
//         the device family
//
// Text form "X:X:X:XXX:X:X": each X one byte as two hexadecimal digits
// (written in lower case), every other character standing for itself; 21
// characters, e.g. "01:02:11:123456:40:41".
//
// The valid flag is false for a default identifier, set by readFrom(), by
// validate() and by the menu build's byte constructor, and copied with the
// bytes; it takes no part in equals() and hashCode().
//
// The menu build also checks identifiers (validate(), a parse and a
// readFrom() that check, a writeTo() that refuses an identifier that is not
// valid) and has two process-wide identifiers; managementUid is a constant
// that refuses every change with RuntimeException "CorvaneUid::<operation>:
// unsupported operation for a constant". Both are constant-initialised.
//
// A value; no locking (the two process-wide identifiers are not guarded).
#pragma once

#include <cstdint>

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"

namespace classlib {

class CorvaneUid : public Object {
 public:
  // 8 zero bytes, not valid.
  constexpr CorvaneUid() = default;
  CorvaneUid(const CorvaneUid& other) = default;
#if CLASSLIB_MENU
  // The bytes in order, and the valid flag, unchanged.
  constexpr CorvaneUid(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5,
                       uint8_t b6, uint8_t b7, bool valid)
      : bytes_{b0, b1, b2, b3, b4, b5, b6, b7}, valid_(valid) {}
#endif
  // setValue(other).
  CorvaneUid& operator=(const CorvaneUid& other);
  ~CorvaneUid() override;

  // Reads the text form; characters after the 21st are ignored, and a pair
  // such as "-1" is taken as the low 8 bits of its negative value. A text
  // that ends where a separator is due throws StringIndexOutOfBoundsException;
  // any other mismatch IllegalArgumentException "CorvaneUid::parse" (menu
  // build: "CorvaneUid::parseInternal"). The application build gives an
  // identifier that is not valid; the menu build validates it and throws
  // IllegalArgumentException "CorvaneUid::parse" when it is not valid.
  static CorvaneUid parse(const String& text);

  // The text form, whatever the valid flag.
  String toString() const override;
  // "CorvaneUid [year=1993, production site=<name>, serial #=123456,
  // type=<name>]" ("invalid" for an unknown site or type), or
  // "CorvaneUid [invalid]" for an identifier that is not valid.
  String toLongString() const;

  // Reads the 8 bytes with one read of `in`; fewer throw IoException
  // "CorvaneUid::readFrom: out of data" and leave the identifier not valid
  // (its bytes possibly partly overwritten). Then valid (menu build: only
  // for product family 1, 2 or 3).
  void readFrom(InputStream& in);
  // Writes the 8 bytes with one write of `out`. Menu build:
  // RuntimeException "CorvaneUid::writeTo: invalid UID" unless valid.
  void writeTo(OutputStream& out) const;

  // Stores 1 .. 999999 in bytes 3 to 5; IllegalArgumentException
  // "CorvaneUid::setSerialNumber" for any other number. The valid flag
  // stays as it is.
  void setSerialNumber(int number);
  static bool isValidSerialNumber(int number) { return number >= 1 && number <= 999999; }
  int getYear() const { return bytes_[2] + 1988; }
  // Copies the bytes and the valid flag of `other`.
  void setValue(const CorvaneUid& other);

  // A CorvaneUid (or derived) with the same 8 bytes.
  bool equals(const Object* other) const override;
  // h := h * 37 + byte over the 8 bytes, from 0, wrapping in 32 bits.
  int hashCode() const override;

#if CLASSLIB_MENU
  CorvaneUid* clone() const override;
  bool isValid() const { return valid_; }
  static bool isValidProductFamily(int value) { return value >= 1 && value <= 3; }
  // Valid when the product family is valid and the device type known;
  // leaves the constant alone.
  void validate();
  void invalidate();
  // Whether this is managementUid.
  bool isConstant() const { return this == &managementUid; }

  // 01:00:00:000000:70:00, valid, unchangeable.
  static CorvaneUid managementUid;
  // 01:00:00:000000:77:00, valid: the console menu's own identifier, the
  // source of its packets.
  static CorvaneUid menuSourceUid;
#endif

 private:
  static constexpr int kLength = 8;

  // The pattern reader of parse(); `failure` is its message.
  static CorvaneUid readPattern(const String& text, const char* failure);
  int deviceType() const { return bytes_[6] << 8 | bytes_[7]; }
#if CLASSLIB_MENU
  // RuntimeException "CorvaneUid::<operation>: unsupported operation for a
  // constant" on managementUid.
  void refuseOnConstant(const char* operation) const;
#endif

  uint8_t bytes_[kLength] = {};
  bool valid_ = false;
};

}  // namespace classlib
