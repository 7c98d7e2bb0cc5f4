// The destination and source Uid that follow the header of every addressed
// packet, as 16 wire bytes: destination first, then source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/Uid.h"

constexpr size_t kUidPairSize = 2 * Uid::kSize;

// Reads both from the first `available` bytes of `wire` (missing bytes read
// as 0); each is validated, so an invalid family arrives as the empty Uid.
void parseUids(const uint8_t* wire, size_t available, Uid& destination, Uid& source);
// Writes destination then source: 16 bytes.
void byteizeUids(const Uid& destination, const Uid& source, uint8_t* out);
