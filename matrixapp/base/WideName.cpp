/*
 * Converts names between narrow text, wire bytes and a fixed array of 15 code units with a length.
 * Text and wire constructors fill the array through append, which drops what does not fit, so
 * length_ stays within 15. The order compares low bytes first and full code units last.
 */
#include "matrixapp/base/WideName.h"

#include <algorithm>
#include <cstring>

#include "matrixapp/base/OutsideText.h"

WideName::WideName(const char* text) {
  if (text) assignNarrow(text, std::strlen(text));
}

WideName::WideName(const std::string& text) { assignNarrow(text.data(), text.size()); }

WideName::WideName(char16_t ch) : length_(1) { chars_[0] = ch; }

WideName::WideName(const uint8_t* wire) {
  if (!wire) return;
  size_t k = 0;
  while (k < kWireSize - 1 && !(wire[k] == 0 && wire[k + 1] == 0)) ++k;
  // Bytes 00 41 00 42 00 00 stop at k = 4, giving 5 / 2 = 2 characters. Bytes 41 00 00 42 stop at
  // k = 1 and give one, 0x4100.
  appendWire(wire, (k + 1) / 2);
}

WideName::WideName(const uint8_t* wire, size_t byteCount) {
  if (wire) appendWire(wire, std::min(byteCount / 2, kMaxChars));
}

void WideName::appendWire(const uint8_t* wire, size_t chars) {
  for (size_t i = 0; i < chars; ++i)
    append(static_cast<char16_t>(wire[2 * i] << 8 | wire[2 * i + 1]));
}

void WideName::assignNarrow(const char* text, size_t count) {
  clear();
  for (size_t i = 0; i < count && i < kMaxChars; ++i) {
    // Without the unsigned step, 0xE9 would widen to 0xFFE9 where char is signed.
    append(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
  }
}

void WideName::clear() {
  std::fill(std::begin(chars_), std::end(chars_), 0);
  length_ = 0;
}

void WideName::append(char16_t ch) {
  if (length_ < kMaxChars) chars_[length_++] = ch;
}

void WideName::append(const WideName& other) {
  for (size_t i = 0; i < other.length_; ++i) append(other.chars_[i]);
}

bool WideName::operator==(const WideName& other) const {
  return length_ == other.length_ && std::equal(chars_, chars_ + length_, other.chars_);
}

bool WideName::operator<(const WideName& other) const {
  // Fifteen low bytes and the terminator.
  char mine[kMaxChars + 1];
  char theirs[kMaxChars + 1];
  toCString(mine);
  other.toCString(theirs);
  const int narrow = std::strcmp(mine, theirs);
  if (narrow != 0) return narrow < 0;
  // strcmp stops at a low byte of 0, so names of different lengths can tie.
  if (length_ != other.length_) return length_ < other.length_;
  // Lengths are equal here; 0x0042 and 0x0142 share low byte 0x42 and are told apart only by this
  // step.
  return std::lexicographical_compare(chars_, chars_ + length_, other.chars_,
                                      other.chars_ + length_);
}

void WideName::toCString(char* destination) const {
  for (size_t i = 0; i < length_; ++i) destination[i] = static_cast<char>(chars_[i] & 0xFF);
  destination[length_] = '\0';
}

void WideName::toBytes(uint8_t* destination) const {
  // Writes all 15 positions, so the caller's 30 bytes are fully overwritten.
  for (size_t i = 0; i < kMaxChars; ++i) {
    destination[2 * i] = static_cast<uint8_t>(chars_[i] >> 8);
    destination[2 * i + 1] = static_cast<uint8_t>(chars_[i] & 0xFF);
  }
}

// A name always comes from outside: shown safely (OutsideText).
std::ostream& operator<<(std::ostream& os, const WideName& name) {
  for (size_t i = 0; i < name.length(); ++i)
    OutsideText::put(os, static_cast<unsigned char>(name.charAt(i) & 0xFF));
  return os;
}
