#include "matrixapp/update/Crc16.h"

namespace crc16_table {

uint16_t tableEntry(int index) {
  uint16_t entry = static_cast<uint16_t>(index << 8);
  for (int bit = 0; bit < 8; ++bit) {
    const bool topBitSet = (entry & 0x8000) != 0;
    entry = static_cast<uint16_t>(entry << 1);
    if (topBitSet) entry ^= Crc16::kPolynomial;
  }
  return entry;
}

}  // namespace crc16_table

const Crc16::Table& Crc16::table() {
  // Built once on first use; the language makes other threads wait until
  // the table is complete.
  static const struct Built {
    Built() {
      for (int i = 0; i < 256; ++i) entries[i] = crc16_table::tableEntry(i);
    }
    Table entries;
  } built;
  return built.entries;
}

Crc16::Crc16() : table_(table()) {}

void Crc16::update(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i)
    value_ = static_cast<uint16_t>(table_[((value_ >> 8) ^ bytes[i]) & 0xFF] ^ (value_ << 8));
}
