// An IPv4 address of the console menu's network screens, with a host name
// (the dotted text: the menu never asks a resolver). Built from a dotted
// decimal text, from a 32-bit value (most significant byte first) or read
// from a stream; a default-constructed one is not valid and reads as
// 0.0.0.0.
//
// Text form: exactly four decimal numbers 0 to 255 joined by "." (leading
// zeros allowed and read as decimal). An empty text, or one of 256
// characters or more, throws IllegalArgumentException "InetAddress<init>";
// any other text that is no such address throws IoException
// "InetAddress::init: unknown host".
//
// equals(): a valid address equals any InetAddress with the same four
// bytes (the other's valid flag is not looked at); an invalid one equals
// only another invalid one. hashCode(): the bytes as a big-endian integer.
// A value; not shared between threads.
#pragma once

#include <cstdint>

#include "lib/io/InputStream.h"
#include "lib/io/OutputStream.h"
#include "lib/lang/Object.h"
#include "lib/lang/String.h"

class InetAddress : public classlib::Object {
 public:
  static constexpr int kSize = 4;

  InetAddress() = default;
  explicit InetAddress(uint32_t value);
  explicit InetAddress(const classlib::String& text);
  InetAddress(const InetAddress& other);
  InetAddress& operator=(const InetAddress& other);
  ~InetAddress() override;

  // Byte `index` (0 to 3), first number first; IndexOutOfBoundsException
  // "InetAddress::byteAt: index=<index>" for another index.
  int byteAt(int index) const;
  bool isValid() const { return valid_; }
  classlib::String getHostName() const { return hostName_; }
  // The four bytes as one value, the first byte most significant.
  uint32_t toValue() const;
  // The four bytes as unsigned decimal numbers joined by ".".
  classlib::String getHostAddress() const;
  // Exactly four bytes (DataInputStream::readFully); NullPointerException
  // "InetAddress::read" for no stream.
  void read(classlib::InputStream* stream);
  // The four bytes in one write; NullPointerException "InetAddress::write"
  // for no stream.
  void write(classlib::OutputStream* stream) const;

  classlib::Object* clone() const override;
  bool equals(const classlib::Object* other) const override;
  int hashCode() const override;
  // "<host name> / <dotted text>", or "invalid address".
  classlib::String toString() const override;

 private:
  void init(const classlib::String& text);
  void setBytes(const uint8_t* bytes);

  classlib::String hostName_;
  uint8_t address_[kSize] = {};
  bool valid_ = false;
};
