/*
 * Puts mouse and other bytes behind one count byte and prints them in that order.
 */
#include "matrixapp/packets/peripheral/Ps2Stream.h"

namespace {

std::vector<uint8_t> joined(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
  std::vector<uint8_t> all = first;
  all.insert(all.end(), second.begin(), second.end());
  return all;
}

}  // namespace

// The cast would turn 256 mouse bytes into a count of 0, but streamBody refuses data that long.
Ps2Stream::Ps2Stream(uint8_t command, const std::vector<uint8_t>& mouseBytes,
                     const std::vector<uint8_t>& otherBytes)
    : DeviceLinkPacket(command, streamBody(static_cast<uint8_t>(mouseBytes.size()),
                                           joined(mouseBytes, otherBytes))) {}

Ps2Stream::Ps2Stream(const uint8_t* bytes, size_t size)
    : DeviceLinkPacket(bytes, size, receivedStreamBodySize(bytes, size)) {}

void Ps2Stream::printInfo(std::ostream& out) const {
  // The count is decimal, the data hexadecimal without leading zeros: 0x0A prints as "A". The
  // stream stays in upper-case hexadecimal.
  out << " Info: MseBytes[" << std::dec << unsigned{mouseByteCount()} << "] Data(0x)[ " << std::hex
      << std::uppercase;
  for (uint8_t byte : data()) out << unsigned{byte} << ' ';
  out << "]";
}
