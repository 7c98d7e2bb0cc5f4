/*
 * Builds, checks, compares and prints 8-byte identifiers. The constructors that take bytes fill
 * bytes_ and then run validate, which sets valid_ from byte 6 alone; when it fails, invalidate
 * zeroes everything. The family constructor skips that last step and so keeps a rejected code.
 * setByte drops valid_, so a run of edits ends with validate.
 */
#include "matrixapp/base/Uid.h"

#include <cstdio>
#include <cstring>

#include "matrixapp/base/WideName.h"

Uid::Uid(const uint8_t* wire) : Uid(wire, wire ? kSize : 0) {}

Uid::Uid(const uint8_t* wire, size_t available) {
  if (!wire) return;
  // Bytes beyond `available` keep their initial 0. Six bytes therefore leave family 0x00, which
  // validate rejects.
  std::memcpy(bytes_, wire, available < kSize ? available : kSize);
  if (!validate()) invalidate();
}

Uid::Uid(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
         uint8_t b7)
    : bytes_{b0, b1, b2, b3, b4, b5, b6, b7} {
  if (!validate()) invalidate();
}

Uid::Uid(DeviceFamily family) {
  bytes_[kFamilyIndex] = static_cast<uint8_t>(family);
  validate();
}

void Uid::invalidate() {
  std::memset(bytes_, 0, kSize);
  valid_ = false;
}

bool Uid::validate() {
  valid_ = isValidType(bytes_[kFamilyIndex]);
  return valid_;
}

bool Uid::isValidType(uint8_t code) {
  switch (code) {
    case 0x10:
    case 0x11:
    case 0x20:
    case 0x30:
    case 0x31:
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x70:
    case 0x74:
    case 0x75:
    case 0x77:
    case 0x80:
    case 0xFF:
      return true;
    default:
      // These six codes join the fourteen listed above.
      return code >= 0xF0 && code <= 0xF5;
  }
}

void Uid::setByte(size_t index, uint8_t value) {
  if (index >= kSize) return;
  bytes_[index] = value;
  valid_ = false;
}

Uid Uid::normalPodForm() const {
  if (family() != DeviceFamily::SERVER_POD_ALT) return *this;
  Uid normal = *this;
  normal.setByte(kFamilyIndex, static_cast<uint8_t>(DeviceFamily::SERVER_POD));
  // Only the low three bits survive: 0x1F & 0x07 is 7, giving 0x17.
  normal.setByte(7, static_cast<uint8_t>(0x10 | (bytes_[7] & 0x07)));
  normal.validate();
  return normal;
}

void Uid::toBytes(uint8_t* destination) const { std::memcpy(destination, bytes_, kSize); }

int Uid::compare(const Uid& other) const { return std::memcmp(bytes_, other.bytes_, kSize); }

char Uid::hexDigit(uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

void Uid::toHexName(WideName& name) const {
  name.clear();
  for (size_t i = 0; i < 6; ++i) {
    name.append(static_cast<char16_t>(hexDigit(bytes_[i] >> 4)));
    // hexDigit masks off the high half, so 0x1A gives '1' from the shift above and 'A' here.
    name.append(static_cast<char16_t>(hexDigit(bytes_[i])));
  }
}

std::ostream& operator<<(std::ostream& os, const Uid& uid) {
  const uint8_t* b = uid.data();
  // The text takes 33 characters and a terminator.
  char text[40];
  std::snprintf(text, sizeof text, "[0x%02X:0x%02X:0x%02X:%02X%02X%02X:0x%02X:0x%02X]", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7]);
  return os << text << std::dec << std::uppercase;
}
