/*
 * Builds, copies, compares and prints the eight-byte tag. The three-byte constructor fills in the
 * fixed bytes, while fromBytes() accepts whatever it is given, so the comparison has to cover all
 * eight.
 */
#include "matrixapp/db/ConfigId.h"

#include <algorithm>
#include <iomanip>

ConfigId::ConfigId(uint8_t c1, uint8_t c2, uint8_t c3)
    : fields_{0x01, 0x00, 0x00, c1, c2, c3, 0xAA, 0xA0} {}

ConfigId ConfigId::fromBytes(const uint8_t* bytes) {
  ConfigId id;
  std::copy(bytes, bytes + kSize, id.fields_);
  return id;
}

void ConfigId::toBytes(uint8_t* out) const { std::copy(fields_, fields_ + kSize, out); }

bool ConfigId::operator==(const ConfigId& other) const {
  return std::equal(fields_, fields_ + kSize, other.fields_);
}

std::ostream& operator<<(std::ostream& out, const ConfigId& id) {
  uint8_t b[ConfigId::kSize];
  id.toBytes(b);
  auto hex = [&out](uint8_t v) -> std::ostream& {
    // setw() lasts for one output, so it is repeated for each byte; unsigned keeps the byte from
    // printing as a character.
    return out << std::setw(2) << std::setfill('0') << unsigned{v};
  };
  out << std::uppercase << std::hex << "[0x";
  hex(b[0]) << ":0x";
  hex(b[1]) << ":0x";
  hex(b[2]) << ":";
  hex(b[3]);
  hex(b[4]);
  hex(b[5]) << ":0x";
  hex(b[6]) << ":0x";
  hex(b[7]) << "]";
  return out << std::dec << std::setfill(' ');
}
