// A 6-byte hardware (Ethernet) address and its colon notation.
//
// setValue() takes "XX:XX:XX:XX:XX:XX": 17 characters, six parts of two
// characters each read as hexadecimal (Integer::parseInt, so a part such
// as "-1" reads as 0xFF); it keeps the upper-case copy of the text. Any
// failure resets the address to 00:00:00:00:00:00 and throws
// IllegalArgumentException "MacAddress::setValue: invalid notation!".
// read() takes six bytes and keeps the lower-case notation. equals()
// compares the bytes; hashCode() is hash * 37 + byte over the six bytes.
// A value; not shared between threads.
#pragma once

#include <cstdint>

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"
#include "lib/lang/String.h"

class MacAddress : public classlib::Object {
 public:
  static constexpr int kSize = 6;
  static constexpr int kLongestDeviceName = 16;

  // 00:00:00:00:00:00.
  MacAddress();
  explicit MacAddress(const classlib::String& text);
  MacAddress(const MacAddress& other);
  MacAddress& operator=(const MacAddress& other);
  ~MacAddress() override;

  void setValue(const classlib::String& text);
  // Exactly six bytes (DataInputStream::readFully); NullPointerException
  // "MacAddress::read" for no stream.
  void read(classlib::InputStream* stream);
  // The six bytes in one write; NullPointerException "MacAddress::write"
  // for no stream.
  void write(classlib::OutputStream* stream) const;
  int byteAt(int index) const { return bytes_[index]; }

  // An interface name of 1 to 16 characters passes; any other throws
  // IllegalArgumentException "MacAddress::checkDeviceName".
  static void checkDeviceName(const classlib::String& name);

  classlib::Object* clone() const override;
  bool equals(const classlib::Object* other) const override;
  int hashCode() const override { return hash_; }
  classlib::String toString() const override { return text_; }

 private:
  // The six bytes of `text`; IllegalArgumentException
  // "MacAddress::parseInternal: wrong length!" / "...: wrong token count!"
  // / "...: wrong number format!", or Integer::parseInt's exception.
  static void parseInternal(const classlib::String& text, uint8_t (&bytes)[kSize]);
  void reset();
  void setBytes(const uint8_t* bytes);

  classlib::String text_;
  uint8_t bytes_[kSize] = {};
  int hash_ = 0;
};
