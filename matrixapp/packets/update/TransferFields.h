// The fields the transfer packets share: the transfer type, a 16-bit block
// number (big-endian on the wire) and the start of their prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "matrixapp/packets/Packet.h"
#include "matrixapp/packets/update/UpdateCodes.h"

namespace transfer_fields {

inline uint16_t receivedBlock(const uint8_t* bytes, size_t size, size_t at) {
  return static_cast<uint16_t>(receivedByte(bytes, size, at) << 8 |
                               receivedByte(bytes, size, at + 1));
}

inline void writeTypeAndBlock(uint8_t* out, int32_t type, uint16_t block) {
  out[0] = static_cast<uint8_t>(type);
  out[1] = static_cast<uint8_t>(block >> 8);
  out[2] = static_cast<uint8_t>(block);
}

// " Info: TransferType[" and the type's name.
inline void printType(std::ostream& out, int32_t type) {
  out << " Info: TransferType[" << TransferType::name(type);
}

}  // namespace transfer_fields
