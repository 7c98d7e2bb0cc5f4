// The library's text: a mutable sequence of 8-bit characters with a length.
// A character is one byte, compared and hashed as 0..255; there is no
// encoding and no locale (case conversion and trimming use the C functions
// of the default locale, so only ASCII letters change case). Characters may
// include NUL bytes: every operation counts by the length, except stream
// output (lib/lang/Object.h), which stops at the first NUL.
//
// No two Strings share storage: copies, assignments and results are deep
// copies, so a String can be handed to another thread as it is. No locking.
//
// Failures throw (by pointer, lib/lang/Exception.h) NullPointerException for an
// absent NUL-terminated text, StringIndexOutOfBoundsException for an index,
// offset or count outside the string, and for a reversed range
// IllegalArgumentException (menu build) or a plain Exception (application
// build). A String is unchanged when a check fails. Lengths above the int
// range are out of memory (std::bad_alloc), as on the unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/lang/Object.h"

namespace classlib {

class String : public Object {
 public:
  // The unsigned numbers a String converts: 64-bit in the menu build,
  // 32-bit in the application build.
#if CLASSLIB_MENU
  using Unsigned = uint64_t;
#else
  using Unsigned = uint32_t;
#endif

  String() = default;
  String(const String& other) = default;
  String(String&& other) = default;
  // A copy of `text` up to its NUL.
  String(const char* text);  // not explicit: a text literal is a String
#if CLASSLIB_MENU
  // `count` bytes: those of `text` up to its first NUL, then NUL bytes up to
  // `count`. Never reads past the first NUL of `text`.
  String(const char* text, int count);
#else
  // `count` bytes from text + offset: those up to the first NUL, then NUL
  // bytes up to `count`. `text` must reach as far as offset.
  String(const char* text, int offset, int count);
#endif
  // Decimal text.
  explicit String(int value);
  explicit String(Unsigned value);
  ~String() override;

  String& operator=(const String& other) = default;
  String& operator=(String&& other) = default;
  String& operator=(const char* text);

  int length() const { return static_cast<int>(bytes_.size()); }
  bool isEmpty() const { return bytes_.empty(); }
  char charAt(int index) const;
  void setCharAt(int index, char c);
  // First index >= fromIndex holding `c`, else -1. fromIndex must be >= 0
  // and, unless the string is empty, below length().
  int indexOf(char c, int fromIndex) const;
  int indexOf(char c) const { return indexOf(c, 0); }
  int lastIndexOf(char c) const;
  bool startsWith(const String& prefix, int offset) const;
  bool startsWith(const String& prefix) const { return startsWith(prefix, 0); }
  bool endsWith(const String& suffix) const;
  // The `len` bytes at thisOffset equal those of `other` at otherOffset.
  // A region outside either string (or a negative offset) throws; a
  // negative `len` compares nothing.
  bool regionMatches(int thisOffset, const String& other, int otherOffset, int len) const;
  bool equalsIgnoreCase(const String& other) const;

  // Copies the characters srcBegin .. srcEnd - 1 to dst + dstBegin, without
  // a NUL; dst must hold dstBegin + srcEnd - srcBegin bytes.
  void getChars(int srcBegin, int srcEnd, char* dst, int dstBegin) const;
  // A new array of length() + 1 bytes: the characters and a NUL.
  std::unique_ptr<char[]> toCharArray() const;

  // New strings; this one stays as it is.
  String substring(int beginIndex, int endIndex) const;
  String substring(int beginIndex) const { return substring(beginIndex, length()); }
  String toLowerCase() const;
  String toUpperCase() const;
  // Without leading and trailing bytes that are not graphic (blanks,
  // control bytes, DEL and every byte from 128 up).
  String trim() const;
  String reverse() const;

  // A copy with the value appended as append() does; an address appends
  // the int the library shows for it (Object::toString).
  String operator+(char c) const;
  String operator+(const char* text) const;
  String operator+(int value) const;
  String operator+(Unsigned value) const;
  String operator+(const void* address) const;
  String operator+(const String& other) const;
  String operator+(const Object& object) const;

  // Each returns this string.
  String& append(const String& other);  // appending a string to itself doubles it
  String& append(char c);
  String& append(const char* text);
  String& append(int value);
  String& append(Unsigned value);
  String& append(const Object& object);  // its toString()

  static String valueOf(char c);
  static String valueOf(const char* text);
  static String valueOf(int value);
  static String valueOf(Unsigned value);
  static String valueOf(const Object& object);

  String* clone() const override;
  // Same class (or derived), same length and bytes.
  bool equals(const Object* other) const override;
  int hashCode() const override;
  String toString() const override;

 private:
  explicit String(std::string bytes);
  // Appends `bytes`; std::bad_alloc when the length would leave the int range.
  void appendBytes(const std::string& bytes);

  std::string bytes_;
};

}  // namespace classlib
