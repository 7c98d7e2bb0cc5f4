// One 16-bit counter per statistic type in a 4-byte flash slot:
//   0 type   1 count, little-endian   3 marker
// Type 0xFF with count 0xFFFF cannot be stored: it reads as the end marker.
#pragma once

#include <cstdint>
#include <ostream>

#include "matrixapp/db/AbstractRecord.h"

class StatisticRecord : public AbstractRecord {
 public:
  static constexpr uint32_t SLOT_SIZE = 4;

  StatisticRecord(uint32_t address, uint32_t type, uint16_t count)
      : AbstractRecord(address), type(type), count(count) {}
  // From a live slot image.
  StatisticRecord(uint32_t address, const uint8_t* image);

  size_t slotSize() const override { return SLOT_SIZE; }

  uint32_t type;
  uint16_t count;

 protected:
  void writeFields(uint8_t* image) const override;
};

std::ostream& operator<<(std::ostream& os, const StatisticRecord& record);
