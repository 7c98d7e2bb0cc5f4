// Uid fields of received route packets, read within the received length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/Uid.h"

// The Uid at byte `index` of a received packet of `size` bytes; missing
// bytes read as 0.
inline Uid receivedUid(const uint8_t* bytes, size_t size, size_t index) {
  return index < size ? Uid(bytes + index, size - index) : Uid();
}
