// CRC-16/XMODEM (polynomial 0x1021, initial value 0, most significant bit
// first, no reflection, no final inversion): the check stored after every
// station firmware image. "123456789" gives 0x31C3.
//
// Each object is used by one thread at a time. The lookup table is shared by
// all objects; it is complete before the first object uses it, also when
// several threads build their first Crc16 at the same time.
#pragma once

#include <cstdint>

#include "lib/lang/Object.h"
#include "matrixapp/update/Checksum.h"

class Crc16 : public classlib::Object, public Checksum {
 public:
  static constexpr uint16_t kPolynomial = 0x1021;
  static constexpr uint16_t kInitialValue = 0;

  Crc16();

  void update(const uint8_t* bytes, int count) override;
  void reset() override { value_ = kInitialValue; }
  uint16_t getValue() const override { return value_; }

 private:
  using Table = uint16_t[256];
  static const Table& table();

  const Table& table_;
  uint16_t value_ = kInitialValue;
};
