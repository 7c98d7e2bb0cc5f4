/*
 * Copies a received name into a zeroed buffer, cut to the name's wire size.
 */
#include "matrixapp/packets/ReceivedFields.h"

#include <algorithm>

WideName receivedName(const uint8_t* bytes, size_t size, size_t index) {
  uint8_t wire[WideName::kWireSize] = {};
  // The index is tested first because size - index would otherwise wrap around.
  if (index < size) std::copy_n(bytes + index, std::min(size - index, WideName::kWireSize), wire);
  return WideName(wire);
}
