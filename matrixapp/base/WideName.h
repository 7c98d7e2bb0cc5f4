// The fixed-size name of a unit or a user: at most 15 UTF-16 characters,
// carried on the wire as 30 bytes, each character high byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

// A plain copyable value. Code units after length() are always 0.
class WideName {
 public:
  static constexpr size_t kMaxChars = 15;
  static constexpr size_t kWireSize = 2 * kMaxChars;

  // The empty name.
  WideName() = default;
  // The first 15 bytes of a narrow string at most, each widened to a code
  // unit 0..255. A null pointer gives the empty name.
  explicit WideName(const char* text);
  explicit WideName(const std::string& text);
  // A name of one character.
  explicit WideName(char16_t ch);
  // Terminated wire form; reads 30 bytes. The name ends at the first byte
  // offset k (0..28) where bytes k and k+1 are both 0 (k = 29 when there is
  // none) and holds (k+1)/2 characters. A null pointer gives the empty name.
  explicit WideName(const uint8_t* wire);
  // Counted wire form: byteCount/2 characters, at most 15.
  WideName(const uint8_t* wire, size_t byteCount);

  void clear();
  size_t length() const { return length_; }

  // Character `index`; an index above 14 gives character 14.
  char16_t& at(size_t index) { return chars_[clampIndex(index)]; }
  char16_t charAt(size_t index) const { return chars_[clampIndex(index)]; }

  // Ignored once 15 characters are in use.
  void append(char16_t ch);
  // Appends characters of `other` until 15 are in use.
  void append(const WideName& other);

  bool operator==(const WideName& other) const;
  bool operator!=(const WideName& other) const { return !(*this == other); }
  // Orders by the narrow forms (as zero-terminated byte strings); names
  // whose narrow forms match are ordered by their full code units, so the
  // order agrees with ==. The order of every map keyed by a name.
  bool operator<(const WideName& other) const;

  // The low byte of each character then a 0 byte: `destination` holds at
  // least 16 bytes.
  void toCString(char* destination) const;
  // The 30-byte wire form; positions after length() are 0.
  void toBytes(uint8_t* destination) const;

 private:
  static size_t clampIndex(size_t index) { return index < kMaxChars ? index : kMaxChars - 1; }
  void assignNarrow(const char* text, size_t count);
  void appendWire(const uint8_t* wire, size_t chars);

  char16_t chars_[kMaxChars] = {};
  uint8_t length_ = 0;
};

// Each character as one narrow character (its low byte), shown as outside
// text is (OutsideText): bytes below 0x20 or above 0x7E as \xNN.
std::ostream& operator<<(std::ostream& os, const WideName& name);
