// Fields of a received packet, read within its received length: bytes
// beyond the end read as 0, so a short packet reads as if zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

// The Uid at `index` of `size` received bytes.
inline Uid receivedUidAt(const uint8_t* bytes, size_t size, size_t index) {
  return index < size ? Uid(bytes + index, size - index) : Uid();
}

// The 30-byte name at `index` of `size` received bytes.
WideName receivedName(const uint8_t* bytes, size_t size, size_t index);
