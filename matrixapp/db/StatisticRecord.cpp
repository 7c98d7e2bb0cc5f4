/*
 * Converts a statistic counter to and from its slot image and prints it for traces.
 */
#include "matrixapp/db/StatisticRecord.h"

StatisticRecord::StatisticRecord(uint32_t address, const uint8_t* image)
    : AbstractRecord(address), type(image[0]), count(getLe16(image + 1)) {}

void StatisticRecord::writeFields(uint8_t* image) const {
  image[0] = static_cast<uint8_t>(type);
  putLe16(image + 1, count);
}

std::ostream& operator<<(std::ostream& os, const StatisticRecord& r) {
  // Saved because std::hex would otherwise stay set on the caller's stream.
  const auto flags = os.flags();
  os << std::dec << " StatisticType: " << r.type << " Count " << r.count << " Addr 0x" << std::hex
     << r.address();
  os.flags(flags);
  return os;
}
